#pragma once

// The form of one field draft: label (a multi-line "Infotext" for information texts), move and delete
// buttons, type, section and "Pflicht", the options of choices and a preview of choices and yes/no
// questions. Built once; setValues() writes a changed draft into the widgets in place, so typing keeps
// its cursor.

#include <functional>
#include <memory>
#include <optional>

#include <QWidget>

#include "app/ui/office/screens/office/anamnesis/anamnesis_form_editor_model.h"

class ButtonIcon;
class FieldInput;
class QFrame;
class QVBoxLayout;
class SwitchDefault;
class TextController;
template<class T>
class FieldDropDown;

class AnamnesisFieldEditor final : public QWidget {
    Q_OBJECT
public:
    struct Values {
        AnamnesisFieldDraft draft;
        bool isFirst = false;
        bool isLast = false;
    };
    struct Callbacks {
        std::function<void(const QString&)> onLabel;
        std::function<void(std::optional<AnamnesisFieldType>)> onType;
        std::function<void(bool)> onRequired;
        std::function<void(const QString&)> onOptions;
        std::function<void(const QString&)> onGroup;
        std::function<void()> onUp;
        std::function<void()> onDown;
        std::function<void()> onRemove;
    };

    AnamnesisFieldEditor(Values values, Callbacks callbacks, QWidget* parent = nullptr);
    ~AnamnesisFieldEditor() override;

    void setValues(const Values& values);
    const Values& values() const { return values_; }

    FieldInput* labelInput() const { return label_; }
    FieldInput* infoInput() const { return info_; }
    FieldInput* groupInput() const { return group_; }
    FieldInput* optionsInput() const { return options_; }
    FieldDropDown<AnamnesisFieldType>* typeDropDown() const { return type_; }
    SwitchDefault* requiredSwitch() const { return required_; }
    QWidget* requiredRow() const { return requiredRow_; }
    ButtonIcon* upButton() const { return up_; }
    ButtonIcon* downButton() const { return down_; }
    ButtonIcon* removeButton() const { return remove_; }
    // Null while the type shows no preview.
    QWidget* previewBox() const;

private:
    void applyVisibility();
    void rebuildPreview();

    Values values_;
    Callbacks callbacks_;
    std::shared_ptr<TextController> labelText_;
    std::shared_ptr<TextController> optionsText_;
    std::shared_ptr<TextController> groupText_;
    FieldInput* label_ = nullptr;
    FieldInput* info_ = nullptr;
    FieldInput* group_ = nullptr;
    FieldInput* options_ = nullptr;
    FieldDropDown<AnamnesisFieldType>* type_ = nullptr;
    SwitchDefault* required_ = nullptr;
    QWidget* requiredRow_ = nullptr;
    ButtonIcon* up_ = nullptr;
    ButtonIcon* down_ = nullptr;
    ButtonIcon* remove_ = nullptr;
    QFrame* previewFrame_ = nullptr;
    QVBoxLayout* previewLayout_ = nullptr;
    std::optional<AnamnesisFormField> shownPreview_;
};
