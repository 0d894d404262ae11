#pragma once

#include <QWidget>

class QBoxLayout;

// Two fields side by side sharing the width (16 apart); in windows narrower than 600 one above the other
// (8 apart). Without a second field, just the first.
class FieldPairRow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNarrowBelow = 600;

    explicit FieldPairRow(QWidget* first, QWidget* second = nullptr, QWidget* parent = nullptr);

    bool isStacked() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void arrange();

    QBoxLayout* layout_;
    QWidget* second_;
    QWidget* watchedWindow_ = nullptr;
};
