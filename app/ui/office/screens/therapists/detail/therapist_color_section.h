#pragma once

// "Kennfarbe": the therapist's colour as a swatch with its name and hex text. With a tap action (for
// administrators) the swatch and an "Ändern" button open the picker.

#include <functional>

#include <QString>
#include <QWidget>

class ButtonOutlined;
class Section;
class TextBodySmall;
class TextTitleMedium;

namespace therapist_detail {

class TherapistColorSection final : public QWidget {
    Q_OBJECT
public:
    struct Values {
        qint64 colorIndex = 0;
        QString firstName;
    };

    // Without `onTap` nothing reacts and there is no button.
    TherapistColorSection(Values values, std::function<void()> onTap, QWidget* parent = nullptr);

    void setValues(Values values);

    QString colorNameText() const;
    QString detailText() const;
    QColor shownColor() const;
    ButtonOutlined* changeButton() const { return change_; }
    QWidget* swatch() const { return swatch_; }
    Section* section() const { return section_; }

private:
    Values values_;
    std::function<void()> onTap_;
    Section* section_ = nullptr;
    QWidget* swatch_ = nullptr;
    TextTitleMedium* name_ = nullptr;
    TextBodySmall* detail_ = nullptr;
    ButtonOutlined* change_ = nullptr;
};

} // namespace therapist_detail
