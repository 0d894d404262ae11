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
#include "app/ui/office/screens/shared/body/complaint_entry_widget.h"

class QVBoxLayout;
class TextController;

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
