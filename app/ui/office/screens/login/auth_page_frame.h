#pragma once

// The frame of the sign-in and password pages: a vertical gradient from the secondary colour (top) to the
// primary colour (bottom) over the whole page, a scrollable area at least as tall as the page with its
// content centred 16 in, and there a light card (width 320, radius 32, raised, padded 24) that starts with
// the logo. Pages put their content under the logo into body().

#include <QWidget>

class QVBoxLayout;

class AuthPageFrame : public QWidget {
    Q_OBJECT
public:
    explicit AuthPageFrame(QWidget* parent = nullptr);

    static constexpr int kCardWidth = 320;
    static constexpr int kCardPadding = 24;
    // The width of body().
    static constexpr int kBodyWidth = kCardWidth - 2 * kCardPadding;

    // The card's layout below the logo and its 16 spacing.
    QVBoxLayout* body() const { return body_; }
    QWidget* card() const { return card_; }

    // Removes and deletes everything in body().
    void clearBody();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* card_ = nullptr;
    QVBoxLayout* body_ = nullptr;
};
