// Texts kept in INI files that come back as they were written, whatever bytes they hold.
//
// An INI file holds one value a line, read trimmed and without one pair of surrounding quotes, and a
// file that is not valid UTF-8 is read whole as Windows-1251 (IniFiles.h). So a text with a line
// break, a NUL or another control character, a blank at either end, a pair of quotes around it or
// bytes that are not UTF-8 cannot stand in the file as it is; as a key or a section name neither can
// a text that is empty, holds '=' or ']' or starts with '[' or ';'.
//
// Such a text is kept encoded: "%~", then the text with each of those bytes (and every '%', '=' and
// ']') written as '%' and two hexadecimal digits; the rest, UTF-8 letters included, stays readable.
// Any other text is kept as it is, so plain values of older files and of other programs read as they
// always did. A text that starts with "%~" is encoded too, so what was written always decodes to
// itself.
#pragma once

#include "rtl/AnsiString.h"

// The form of a text as a value.
AnsiString EncodeIniValue(const AnsiString& text);
// The form of a text as a value that reads back the same however the file is read: a text holding
// any byte beyond ASCII is encoded whole, UTF-8 letters too, so a byte a hand left elsewhere in the
// file, which has the whole file read as Windows-1251, leaves it as it was. For texts that must
// come back exact (a record compared with what a controller offers again).
AnsiString EncodeIniValueAscii(const AnsiString& text);
// The form of a text as a key or a section name.
AnsiString EncodeIniName(const AnsiString& text);
// The text a stored value or name stands for: a plain one is the text itself. False for an encoded
// form that is broken ('%' without two hexadecimal digits after it); text is then left as it was.
bool DecodeIniText(const AnsiString& stored, AnsiString& text);
// A stored value as the text it stands for; one that does not decode (an older file's plain value
// that merely starts like an encoded one) is taken as it stands.
AnsiString IniTextOf(const AnsiString& stored);

// Why a text would not come back as it was if written plain into an INI file (and read without
// decoding), as a phrase that follows the field's name ("Имя порта " + fault): "содержит перевод строки
// или другой управляющий знак", "начинается или кончается пробелом", "начинается и кончается кавычкой",
// "содержит байты не в кодировке UTF-8". Empty when it comes back whole. For the settings an operator
// types, refused where they are typed.
AnsiString IniPlainTextFault(const AnsiString& text);
