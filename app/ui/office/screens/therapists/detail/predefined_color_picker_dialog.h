#pragma once

// "Farbe auswählen": the palette's offered colours as tiles; the current colour starts selected when it is
// one of them. "Übernehmen" hands the selected colour on and is active only while one is selected.

#include <functional>
#include <optional>
#include <vector>

#include <QColor>
#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

class DialogAlertContent;
class TextBodyMedium;

namespace therapist_detail {

class PredefinedColorPickerDialog final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::optional<QColor> currentColor;
        std::optional<QString> therapistName;
        std::function<void(QColor)> onColorChosen;
    };

    // `close` ends the dialog (after the choice went to the callback, or without one).
    PredefinedColorPickerDialog(Options options, std::function<void()> close, QWidget* parent = nullptr);

    std::optional<int> selectedIndex() const { return selected_; }
    void select(int paletteIndex);
    QString selectionText() const;
    QString introText() const;
    // The tile of each offered palette index, in index order.
    const std::vector<std::pair<int, QWidget*>>& tiles() const { return tiles_; }
    DialogAlertContent* frame() const { return frame_; }

private:
    void render();

    Options options_;
    std::optional<int> selected_;
    DialogAlertContent* frame_ = nullptr;
    std::vector<std::pair<int, QWidget*>> tiles_;
    QWidget* selectionSquare_ = nullptr;
    TextBodyMedium* selectionLabel_ = nullptr;
    TextBodyMedium* selectionHex_ = nullptr;
};

// Opens the picker over `context` with the therapist's current colour (the stored index within the palette)
// and name; `onColorChosen` gets the colour taken over. Completes when the dialog closes.
QCoro::Task<void> showColorPicker(QWidget* context, std::optional<qint64> colorIndex, std::optional<QString> therapistName,
                                  std::function<void(QColor)> onColorChosen);

} // namespace therapist_detail
