#pragma once

// The two dialog frames and the dialogs built on them. Each card is shown with showDialog (or the show()
// shorthands below) and closes through the DialogClose it was built with.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QColor>
#include <QCoro/QCoroTask>
#include <QMargins>
#include <QString>
#include <QWidget>

#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "app/ui/shared/views/icons/symbol.h"

class QLineEdit;
class ButtonPrimary;
class ButtonOutlined;
class TextTitleLarge;

// A card with rounded corners (36) in one colour; the frames below are drawn on it.
class DialogCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRadius = 36;

    explicit DialogCard(const QColor& background, QWidget* parent = nullptr);

    QColor background() const { return background_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QColor background_;
};

// An alert: the centred title, the message, an optional content widget and text input, and up to three
// buttons at the end (cancel, extra, primary). It answers true by the primary button (after onConfirm),
// false by the cancel button (after onCancel); the extra button (after onExtra) and the barrier answer
// nothing, which callers take as "no".
class DialogAlert : public DialogCard {
    Q_OBJECT
public:
    static constexpr int kMinWidth = 280;
    static constexpr int kMaxWidth = 560;

    struct Options {
        QString title;
        // Shown when not empty.
        QString message;
        QWidget* content = nullptr;
        std::optional<int> maxWidth;
        QString primaryLabel = QStringLiteral("Speichern");
        // No cancel button when empty.
        QString cancelLabel = QStringLiteral("Abbrechen");
        // A check mark when none is given and the label is "Speichern".
        std::optional<Symbol> primaryIcon;
        std::function<void()> onConfirm;
        std::function<void()> onCancel;
        // The primary button in the error colour.
        bool destructive = false;
        // The primary colour when none.
        std::optional<QColor> backgroundColor;
        // The buttons' colour; the secondary colour when none.
        std::optional<QColor> buttonColor;
        QString extraLabel;
        std::function<void()> onExtra;
        // With one, a text input shows (and edits) this text.
        std::shared_ptr<QString> inputController;
        QString inputLabel;
        QString inputHint;
        // Digits only, centred.
        bool numericInput = false;
    };

    explicit DialogAlert(Options options, DialogClose<bool> close = {}, QWidget* parent = nullptr);

    static QCoro::Task<std::optional<bool>> show(QWidget* context, Options options);

    ButtonPrimary* primaryButton() const { return primary_; }
    ButtonOutlined* cancelButton() const { return cancel_; }
    ButtonOutlined* extraButton() const { return extra_; }
    QLineEdit* input() const { return input_; }

private:
    ButtonPrimary* primary_ = nullptr;
    ButtonOutlined* cancel_ = nullptr;
    ButtonOutlined* extra_ = nullptr;
    QLineEdit* input_ = nullptr;
};

// A frame around any content, with a row of buttons under it (extra buttons, cancel, primary), as wide
// as the window less 80, at most 460. Each button calls its callback and then, with closeOnAction, closes
// the dialog. With contentOnly the content brings its own controls and no buttons show.
class DialogAlertContent : public DialogCard {
    Q_OBJECT
public:
    static constexpr int kMaxContentWidth = 460;

    struct Action {
        QString label;
        std::optional<Symbol> icon;
        std::function<void()> onPressed;
    };

    struct Options {
        QString title;
        QWidget* content = nullptr;
        QString primaryLabel = QStringLiteral("Speichern");
        // No cancel button when empty.
        QString cancelLabel = QStringLiteral("Abbrechen");
        // At most two.
        std::vector<Action> extraActions;
        std::optional<Symbol> primaryIcon;
        std::function<void()> onPrimaryAction;
        std::function<void()> onCancel;
        std::optional<QColor> backgroundColor;
        std::optional<QColor> buttonColor;
        bool showPrimary = true;
        bool closeOnAction = true;
        bool contentOnly = false;
    };

    explicit DialogAlertContent(Options options, std::function<void()> close = {}, QWidget* parent = nullptr);

    static QCoro::Task<void> show(QWidget* context, Options options);
    // The width of the content area in a window `windowWidth` wide.
    static int contentWidth(int windowWidth);

    ButtonPrimary* primaryButton() const { return primary_; }
    QList<ButtonOutlined*> outlinedButtons() const { return outlined_; }
    // A frame whose content moves on to another step (the PIN confirmation) shows that step's title.
    void setTitle(const QString& title);
    QString title() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TextTitleLarge* title_ = nullptr;
    QWidget* body_ = nullptr;
    ButtonPrimary* primary_ = nullptr;
    QList<ButtonOutlined*> outlined_;
};

// The question before leaving unsaved changes. "Verwerfen" calls onDiscard and answers true.
class DialogDiscardChanges final : public DialogAlert {
    Q_OBJECT
public:
    explicit DialogDiscardChanges(std::function<void()> onDiscard = {}, DialogClose<bool> close = {},
                                  QWidget* parent = nullptr);

    static QCoro::Task<std::optional<bool>> show(QWidget* context, std::function<void()> onDiscard = {});
};

// A dialog whose child fills the window less an inset: 40 at the sides and 24 above and below with
// corners of 44, or 16 all round with square corners on windows narrower than 1500.
class DialogFullResponsive final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSmallScreenBelow = 1500;

    explicit DialogFullResponsive(QWidget* child, QWidget* parent = nullptr);

    static bool isScreenWidthSmaller(int windowWidth) { return windowWidth < kSmallScreenBelow; }
    static QMargins insetsFor(int windowWidth);
    static int radiusFor(int windowWidth);

    int radius() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};
