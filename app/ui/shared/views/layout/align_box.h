#pragma once

#include <QWidget>

// Takes all the room it is given and places its child in it by an alignment. The named boxes fix it.
class AlignBox : public QWidget {
    Q_OBJECT
public:
    AlignBox(Qt::Alignment alignment, QWidget* child, QWidget* parent = nullptr);

    Qt::Alignment alignment() const { return alignment_; }

private:
    Qt::Alignment alignment_;
};

class AlignBottomCenter final : public AlignBox {
public:
    explicit AlignBottomCenter(QWidget* child, QWidget* parent = nullptr)
        : AlignBox(Qt::AlignBottom | Qt::AlignHCenter, child, parent)
    {
    }
};

class AlignTopRight final : public AlignBox {
public:
    explicit AlignTopRight(QWidget* child, QWidget* parent = nullptr) : AlignBox(Qt::AlignTop | Qt::AlignRight, child, parent) {}
};

class AlignTopCenter final : public AlignBox {
public:
    explicit AlignTopCenter(QWidget* child, QWidget* parent = nullptr)
        : AlignBox(Qt::AlignTop | Qt::AlignHCenter, child, parent)
    {
    }
};
