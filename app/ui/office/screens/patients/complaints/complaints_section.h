#pragma once

// The complaints step of the questionnaire: one card per complaint entry (the place drawn on the body,
// what it is, since when, how strong, what kind of pain, operated or not) and a tile that adds one. It
// holds no entries: the owner passes them with their description controllers and hears every change.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QPointF>
#include <QWidget>

#include "app/data/entities/complaint_entry.h"

class ChipsRow;
class FieldText;
class QLabel;
class QSlider;
class QVBoxLayout;
class SwitchDefault;
class TextController;
class BaseText;
class ButtonIcon;
class ButtonOutlined;
template<class T>
class FieldDropDown;

// The body picture a complaint is drawn on with the mouse; each point (as a fraction of the area) and
// each stroke end (none) is reported.
class ComplaintBodyCanvas final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 500;
    static constexpr qreal kStrokeWidth = 18;

    ComplaintBodyCanvas(PainAreaStrokeMapper::Points points, std::function<void(std::optional<QPointF>)> onPoint,
                        QWidget* parent = nullptr);

    void setPoints(const PainAreaStrokeMapper::Points& points);
    const PainAreaStrokeMapper::Points& points() const { return points_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRectF area() const;
    void report(const QPointF& local);

    PainAreaStrokeMapper::Points points_;
    std::function<void(std::optional<QPointF>)> onPoint_;
    bool drawing_ = false;
};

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

    ComplaintEntryWidget(int index, int count, ComplaintEntry entry, std::shared_ptr<TextController> description,
                         ComplaintEntryCallbacks callbacks, QWidget* parent = nullptr);

    // Writes a changed entry into the widgets in place.
    void setEntry(const ComplaintEntry& entry);

    QString title() const;
    QString placeText() const;
    ComplaintBodyCanvas* canvas() const { return canvas_; }
    QSlider* painSlider() const { return slider_; }
    SwitchDefault* operatedSwitch() const { return operated_; }
    ButtonIcon* deleteButton() const { return delete_; }
    QWidget* resetButton() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildChips();

    int index_;
    int count_;
    ComplaintEntry entry_;
    ComplaintEntryCallbacks callbacks_;
    BaseText* place_ = nullptr;
    ComplaintBodyCanvas* canvas_ = nullptr;
    ButtonOutlined* reset_ = nullptr;
    FieldDropDown<QString>* duration_ = nullptr;
    BaseText* painValue_ = nullptr;
    QSlider* slider_ = nullptr;
    QVBoxLayout* chipsHost_ = nullptr;
    ChipsRow* chips_ = nullptr;
    BaseText* operatedText_ = nullptr;
    SwitchDefault* operated_ = nullptr;
    ButtonIcon* delete_ = nullptr;
};

class ComplaintsSection final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(int, std::optional<QPointF>)> onAddPoint;
        std::function<void(int)> onClearPoints;
        std::function<void(int, const QString&)> onDuration;
        std::function<void(int, qint64)> onPainLevel;
        std::function<void(int, const QString&)> onPainCharacter;
        std::function<void(int, bool)> onOperated;
        std::function<void(int)> onDelete;
        std::function<void()> onAdd;
    };

    ComplaintsSection(Callbacks callbacks, bool formal = false, QWidget* parent = nullptr);

    // The entries and their controllers; cards of the same count are updated in place.
    void setEntries(const std::vector<ComplaintEntry>& entries,
                    const std::vector<std::shared_ptr<TextController>>& descriptions);
    QList<ComplaintEntryWidget*> entryWidgets() const { return widgets_; }
    QWidget* addTile() const { return addTile_; }

private:
    Callbacks callbacks_;
    QVBoxLayout* entries_ = nullptr;
    QWidget* addTile_ = nullptr;
    QList<ComplaintEntryWidget*> widgets_;
};

// The complaints step on entries of its own, for the anamnesis form editor: nothing is stored.
class AnamnesisComplaintsPreview final : public QWidget {
    Q_OBJECT
public:
    explicit AnamnesisComplaintsPreview(QWidget* parent = nullptr);

    const std::vector<ComplaintEntry>& entries() const { return entries_; }
    ComplaintsSection* section() const { return section_; }

private:
    void updateComplaint(int index, const ComplaintEntry::Changes& changes);
    void render();

    std::vector<ComplaintEntry> entries_;
    std::vector<std::shared_ptr<TextController>> descriptions_;
    ComplaintsSection* section_ = nullptr;
};
