#pragma once

// One complaint while it is entered: the place drawn on the body, what it is, since when, how strong, what
// kind of pain, operated or not. It holds no state of its own that matters: the owner passes the entry with
// its description controller and hears every change through the callbacks, then writes the changed entry
// back with setEntry. Used by the create-complaint page and by the questionnaire's complaints step.

#include <functional>
#include <memory>
#include <optional>

#include <QColor>
#include <QPointF>
#include <QStringList>
#include <QWidget>

#include "app/data/entities/complaint_entry.h"

class BaseText;
class BodyWidget;
class ButtonIcon;
class ButtonOutlined;
class ChipsRow;
class QBoxLayout;
class QSlider;
class QVBoxLayout;
class SwitchDefault;
class TextController;
template<class T>
class FieldDropDown;

struct ComplaintEntryCallbacks {
    std::function<void(std::optional<QPointF>)> onAddPoint;
    std::function<void()> onClearPoints;
    std::function<void(const QString&)> onDuration;
    std::function<void(qint64)> onPainLevel;
    std::function<void(const QString&)> onPainCharacter;
    std::function<void(bool)> onOperated;
    // None: no delete button.
    std::function<void()> onDelete;
};

class ComplaintEntryWidget final : public QWidget {
    Q_OBJECT
public:
    static const QStringList kDurations;
    static const QStringList kPainCharacters;
    static const QStringList kSuggestions;
    // From this width the body map and the fields stand side by side.
    static constexpr int kSideBySideWidth = 900;

    ComplaintEntryWidget(int index, int count, ComplaintEntry entry, std::shared_ptr<TextController> description,
                         ComplaintEntryCallbacks callbacks, QWidget* parent = nullptr);

    // The pain colour at t (clamped to 0…1): green to amber up to the middle, amber to red above it.
    static QColor painGradientColorAt(qreal t);

    // Writes a changed entry into the widgets in place.
    void setEntry(const ComplaintEntry& entry);

    QString title() const;
    QString placeText() const;
    bool isSideBySide() const;
    BodyWidget* body() const { return body_; }
    QSlider* painSlider() const { return slider_; }
    // The colour the slider's thumb is drawn in.
    QColor thumbColor() const { return painGradientColorAt(entry_.painLevel / 10.0); }
    SwitchDefault* operatedSwitch() const { return operated_; }
    ButtonIcon* deleteButton() const { return delete_; }
    QWidget* resetButton() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildBodyMap();
    QWidget* buildFields(std::shared_ptr<TextController> description);
    QSlider* buildPainSlider();
    void styleSlider();
    void rebuildChips();

    int index_;
    int count_;
    ComplaintEntry entry_;
    ComplaintEntryCallbacks callbacks_;
    BaseText* place_ = nullptr;
    BodyWidget* body_ = nullptr;
    ButtonOutlined* reset_ = nullptr;
    QBoxLayout* columns_ = nullptr;
    FieldDropDown<QString>* duration_ = nullptr;
    BaseText* painValue_ = nullptr;
    QSlider* slider_ = nullptr;
    QVBoxLayout* chipsHost_ = nullptr;
    ChipsRow* chips_ = nullptr;
    BaseText* operatedText_ = nullptr;
    SwitchDefault* operated_ = nullptr;
    ButtonIcon* delete_ = nullptr;
};
