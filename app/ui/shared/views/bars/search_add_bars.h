#pragma once

// The search-and-add bars of the list screens: the floating one over lists (search, add, help) and the
// plain one above a table (search and a primary add button). The hero tags of the add buttons are kept;
// their flights are not drawn.

#include <functional>
#include <memory>
#include <optional>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/ui/shared/views/fields/field_outlined_text.h"

class TextController;
class ToolbarFloating;

struct ToolbarFloatingSearchAddOptions {
    QString heroTag;
    QString addLabel;
    // No add button without one.
    std::function<void()> onAdd;
    std::shared_ptr<TextController> searchController;
    // The search box's filter button shows with one.
    std::function<void()> onFilter;
    bool showHelp = false;
    std::function<void(const QString&)> onSearchSubmitted;
};

// A floating toolbar holding the search box, the add button (labelled in windows wider than 700, else
// the add symbol alone) and the help button.
class ToolbarFloatingSearchAdd final : public QWidget {
    Q_OBJECT
public:
    using Options = ToolbarFloatingSearchAddOptions;
    static constexpr int kLabelledAbove = 700;

    explicit ToolbarFloatingSearchAdd(Options options, QWidget* parent = nullptr);

    FieldOutlinedSearch* search() const { return search_; }
    // The add button shown now (a ButtonIconText or a ButtonIcon); null without onAdd.
    QWidget* addButton() const { return add_; }
    ToolbarFloating* toolbar() const { return toolbar_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeAddButton();

    Options options_;
    ToolbarFloating* toolbar_;
    FieldOutlinedSearch* search_;
    QWidget* addHolder_;
    QWidget* add_ = nullptr;
    std::optional<bool> labelled_;
    QPointer<QWidget> watchedWindow_;
};

struct ControlBarSearchAddOptions {
    QString addLabel;
    std::function<void()> onAdd;
    QString heroTag;
    FieldOutlinedSearch::SearchOptions search;
};

// The search box beside a primary add button, 16 above the content below.
class ControlBarSearchAdd final : public QWidget {
    Q_OBJECT
public:
    using Options = ControlBarSearchAddOptions;

    explicit ControlBarSearchAdd(Options options, QWidget* parent = nullptr);

    FieldOutlinedSearch* search() const { return search_; }
    QWidget* addButton() const { return add_; }

private:
    FieldOutlinedSearch* search_;
    QWidget* add_;
};
