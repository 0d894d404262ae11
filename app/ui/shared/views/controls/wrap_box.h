#pragma once

#include <QList>
#include <QWidget>

// Children side by side at their preferred sizes, `spacing` apart, wrapping to further lines `runSpacing`
// apart; start-aligned; hidden children take no place. Its height follows its width.
class WrapBox final : public QWidget {
    Q_OBJECT
public:
    WrapBox(QList<QWidget*> children, int spacing, int runSpacing, QWidget* parent = nullptr);

    QList<QWidget*> items() const { return children_; }
    // Places the children anew after one was shown, hidden or relabelled.
    void relayout();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(width, false); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int arrange(int width, bool place) const;

    QList<QWidget*> children_;
    int spacing_;
    int runSpacing_;
};
