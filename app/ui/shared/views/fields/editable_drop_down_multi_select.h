#pragma once

#include <functional>
#include <memory>

#include <QList>
#include <QPointer>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/fields/editable_text_field.h"
#include "app/ui/shared/views/fields/multi_select_dialog_content.h"
#include "app/ui/shared/views/fields/popup_layer.h"
#include "app/ui/shared/views/icons/symbol.h"

template<class T>
struct EditableDropDownMultiSelectOptions {
    Symbol icon;
    int iconPadding = 8;
    QList<T> selected;
    // The tile's text, formed by the owner.
    QString text;
    QList<T> items;
    std::function<QString(const T&)> itemLabel;
    // Every tick and untick, at once; there is no confirmation.
    std::function<void(const T&, bool)> onToggle;
};

// Several values on a settings page or filter bar: an EditableTextField with the owner's text and a down
// arrow that opens a check list of the items under itself.
template<class T>
class EditableDropDownMultiSelect final : public QWidget {
public:
    using Options = EditableDropDownMultiSelectOptions<T>;

    explicit EditableDropDownMultiSelect(Options options, QWidget* parent = nullptr)
        : QWidget(parent), options_(std::move(options)), text_(std::make_shared<TextController>(options_.text))
    {
        setObjectName(QStringLiteral("EditableDropDownMultiSelect"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        tile_ = new EditableTextField({.icon = options_.icon,
                                       .iconPadding = options_.iconPadding,
                                       .trailingIcon = Symbols::arrowDropDown,
                                       .onTap = [this] { openList(); },
                                       .controller = text_});
        layout->addWidget(tile_);
    }

    ~EditableDropDownMultiSelect() override
    {
        if (list_)
            list_->closeQuietly();
    }

    // New items, choice and text; an open list stays as it was opened.
    void update(Options options)
    {
        options_ = std::move(options);
        text_->setText(options_.text);
    }

    EditableTextField* tile() const { return tile_; }
    PopupLayer* list() const { return list_.data(); }

    void openList()
    {
        if (list_)
            return;
        auto* content = new MultiSelectDialogContent<T>({.items = options_.items,
                                                         .initialSelected = options_.selected,
                                                         .itemLabel = options_.itemLabel,
                                                         .onToggle = options_.onToggle});
        auto* surface = new PopupSurface(content, ThemeHelpers::primaryContainer(), 16, 8, 10);
        surface->setFixedWidth(std::max(1, tile_->width()));
        list_ = new PopupLayer(tile_, surface, belowAnchor(tile_, 4, surface->sizeHint().height()), {});
    }

private:
    Options options_;
    std::shared_ptr<TextController> text_;
    EditableTextField* tile_;
    QPointer<PopupLayer> list_;
};
