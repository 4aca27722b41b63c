// What a shown form's controls say must be readable whole: a button's or check box's caption within
// the control, an edit's text within its room, and every item of a drop-down box within the box's
// text field (an item cut there can be taken for another one).
#pragma once

#include "gui/Forms.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>

#include <string>
#include <vector>

namespace linkstest {

// One line for each text on the form's visible controls that does not fit, naming the control.
inline std::vector<std::string> CutTexts(TCustomForm* form) {
    std::vector<std::string> cut;
    auto note = [&](QWidget* w, const QString& text, int need, int room) {
        if (need > room)
            cut.push_back(std::string(w->metaObject()->className()) + " '" + text.toStdString() + "' needs " +
                          std::to_string(need) + " px, has " + std::to_string(room));
    };
    for (QWidget* w : form->Widget()->window()->findChildren<QWidget*>()) {
        if (!w->isVisible()) continue;
        const QFontMetrics fm(w->font());
        if (auto* box = qobject_cast<QComboBox*>(w)) {
            QStyleOptionComboBox opt;
            opt.initFrom(box);
            opt.editable = box->isEditable();
            const int room =
                box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box).width();
            for (int i = 0; i < box->count(); ++i)
                note(box, box->itemText(i), fm.horizontalAdvance(box->itemText(i)), room);
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            if (qobject_cast<QComboBox*>(edit->parentWidget())) continue;  // the box's own field, above
            QStyleOptionFrame opt;
            opt.initFrom(edit);
            opt.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit) : 0;
            const QMargins margins = edit->textMargins();
            // The line edit keeps two pixels clear on either side of its text.
            const int room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &opt, edit).width() -
                             margins.left() - margins.right() - 4;
            note(edit, edit->text(), fm.horizontalAdvance(edit->text()), room);
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            if (!button->text().isEmpty()) note(button, button->text(), button->sizeHint().width(), button->width());
        }
    }
    return cut;
}

}  // namespace linkstest
