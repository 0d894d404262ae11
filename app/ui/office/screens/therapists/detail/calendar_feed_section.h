#pragma once

// "Kalender-Feed": the therapist's secret subscription link, or a button that makes one. With a link:
// copy it, make a new one (the old one stops working) or switch the feed off. When the backend answered
// that it does not serve the link, its answer stands under it in the error colour.

#include <functional>
#include <optional>

#include <QString>
#include <QWidget>

class ButtonOutlined;
class ButtonSecondary;
class QLabel;
class Section;
class TextBodySmall;

namespace therapist_detail {

class CalendarFeedSection final : public QWidget {
    Q_OBJECT
public:
    struct Values {
        std::optional<QString> url;
        std::optional<QString> error;
    };
    struct Callbacks {
        std::function<void()> onCreate;
        std::function<void()> onDisable;
        // The link went to the clipboard.
        std::function<void()> onCopied;
    };

    CalendarFeedSection(Values values, Callbacks callbacks, QWidget* parent = nullptr);

    void setValues(Values values);

    ButtonOutlined* createButton() const { return create_; }
    ButtonSecondary* copyButton() const { return copy_; }
    ButtonOutlined* regenerateButton() const { return regenerate_; }
    ButtonOutlined* disableButton() const { return disable_; }
    QLabel* link() const { return link_; }
    TextBodySmall* errorText() const { return error_; }
    Section* section() const { return section_; }

private:
    Values values_;
    Callbacks callbacks_;
    Section* section_ = nullptr;
    ButtonOutlined* create_ = nullptr;
    QWidget* linkBlock_ = nullptr;
    QLabel* link_ = nullptr;
    TextBodySmall* error_ = nullptr;
    ButtonSecondary* copy_ = nullptr;
    ButtonOutlined* regenerate_ = nullptr;
    ButtonOutlined* disable_ = nullptr;
};

} // namespace therapist_detail
