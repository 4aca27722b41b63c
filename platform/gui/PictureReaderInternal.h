// Reading a picture file's bytes the way a bitmap reads them, for the platform's own readers (a page's
// pictures in TWebView). The system never includes this header.
#pragma once

#include <QByteArray>
#include <QImage>

// A picture file's bytes (BMP, PNG, ...) as an image, checked as a bitmap checks what it reads: a
// damaged picture, or one larger than a bitmap reads, raises EInvalidGraphic.
QImage ReadPicture(const QByteArray& bytes);
