#pragma once

#include <functional>

#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

class QAbstractButton;

// A label over a wrap of toggle chips, one per option in list order. A click on a chip reports its
// option; the owner updates `selected`. Flat filter chips by default (white, the selected ones filled
// with the primary colour and ticked); with pillStyle outlined pills with the text in the primary colour.
class ChipsRow final : public QWidget {
    Q_OBJECT
public:
    ChipsRow(const QString& label, const QStringList& options, const QSet<QString>& selected,
             std::function<void(const QString&)> onToggle, bool pillStyle = false, QWidget* parent = nullptr);

    // The chips, in the order of the options.
    QList<QAbstractButton*> chips() const { return chips_; }

private:
    QList<QAbstractButton*> chips_;
};
