#pragma once

// The privacy statement and the terms of use: one page with its title and its text sections in a card. In
// landscape the title row with the back button sits above the card; in portrait the title sits in a
// translucent bar over the card's top, and the text keeps clear of it.

#include <functional>

#include <QList>
#include <QWidget>

class BarBlurred;
class QScrollArea;
class QVBoxLayout;

class LegalPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPortraitTextTop = 116;

    // `back` leaves the page; the router's back step when empty.
    LegalPage(const QString& title, QList<QWidget*> sections, std::function<void()> back = {}, QWidget* parent = nullptr);

    QString title() const { return title_; }
    bool isLandscape() const { return width() > height(); }
    // The title row above the card (landscape) and the bar over it (portrait).
    QWidget* titleRow() const { return titleRow_; }
    BarBlurred* titleBar() const { return titleBar_; }
    // The room above the first section.
    int textTop() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void arrange();

    QString title_;
    std::function<void()> back_;
    QWidget* titleRow_ = nullptr;
    QVBoxLayout* cardColumn_ = nullptr;
    QWidget* cardHolder_ = nullptr;
    QWidget* text_ = nullptr;
    BarBlurred* titleBar_ = nullptr;
    QScrollArea* scroll_ = nullptr;
};

class PrivacyScreen final : public LegalPage {
    Q_OBJECT
public:
    explicit PrivacyScreen(std::function<void()> back = {}, QWidget* parent = nullptr);
};

class TermsScreen final : public LegalPage {
    Q_OBJECT
public:
    explicit TermsScreen(std::function<void()> back = {}, QWidget* parent = nullptr);
};
