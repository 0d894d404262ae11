#pragma once

// The dialog that draws an avatar from a description: the person's looks typed in, a preview, and the
// buttons to create (again), take the picture, or cancel. The generator asks the backend's AI function;
// a failed attempt removes the earlier picture and says so, and the description stays for the next one.

#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include "app/ui/shared/views/icons/symbol.h"
#include "platform/async/life_guard.h"

class AvatarGeneratorService;
class BaseText;
class FieldText;
class TextController;
class QVBoxLayout;

struct AvatarGeneratorDialogOptions {
    // "#" and six hexadecimal digits.
    QString accentColor;
    std::optional<QColor> backgroundColor;
    std::optional<QColor> buttonColor;
    std::function<void(QByteArray)> onAccept;
    QString colorLabel = QStringLiteral("Therapeutenfarbe");
    std::shared_ptr<AvatarGeneratorService> generator;
};

class AvatarGeneratorDialog final : public QWidget {
    Q_OBJECT
public:
    using Options = AvatarGeneratorDialogOptions;
    static constexpr int kRadius = 24;
    static constexpr int kMaxWidth = 420;
    static constexpr Symbol kPlaceholderSymbol{0xF0D3, SymbolStyle::rounded};
    static constexpr Symbol kGenerateSymbol{0xE65F};
    static constexpr Symbol kAcceptSymbol{0xE161};
    static inline const QString kFailedText =
        QStringLiteral("Das hat nicht geklappt. Bitte die Beschreibung anpassen und es noch einmal versuchen.");

    // `close` closes the dialog (without a result).
    AvatarGeneratorDialog(Options options, std::function<void()> close = {}, QWidget* parent = nullptr);
    ~AvatarGeneratorDialog() override;

    bool isLoading() const { return loading_; }
    bool hasFailed() const { return failed_; }
    const std::optional<QByteArray>& generated() const { return bytes_; }
    TextController& description() const { return *description_; }
    FieldText* field() const { return field_; }
    // The buttons by label, in their order.
    QStringList buttonLabels() const;
    QWidget* button(const QString& label) const;
    // The failure message while it shows, else null.
    BaseText* failureText() const { return failure_; }

    // Starts a generation (ignored while one runs).
    void generate();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QCoro::Task<void> run(std::shared_ptr<AvatarGeneratorService> generator, QString accentColor, QString description);
    void finish(std::optional<QByteArray> bytes);
    void render();

    Options options_;
    std::function<void()> close_;
    std::shared_ptr<TextController> description_;
    FieldText* field_ = nullptr;
    QWidget* lower_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    BaseText* failure_ = nullptr;
    QList<std::pair<QString, QWidget*>> buttons_;
    std::optional<QByteArray> bytes_;
    bool loading_ = false;
    bool failed_ = false;
    LifeGuard alive_;
};

// Opens the generator as a dialog; "Übernehmen" closes it and hands the picture to onAccept.
QCoro::Task<void> showAvatarGeneratorDialog(QWidget* context, QString accentColor, QColor backgroundColor,
                                            QColor buttonColor, std::function<void(QByteArray)> onAccept,
                                            std::shared_ptr<AvatarGeneratorService> generator,
                                            QString colorLabel = QStringLiteral("Therapeutenfarbe"));
