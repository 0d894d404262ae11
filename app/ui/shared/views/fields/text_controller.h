#pragma once

#include <QObject>
#include <QString>

// The text of a field, shared between the field and its owner: the owner reads and sets it, the field
// shows and edits it, and both hear every change. Owners keep it in a shared_ptr so that it outlives the
// field faces that come and go (read view, edit view).
class TextController final : public QObject {
    Q_OBJECT
public:
    explicit TextController(const QString& text = {}, QObject* parent = nullptr) : QObject(parent), text_(text) {}

    QString text() const { return text_; }
    // Emits textChanged when the text differs.
    void setText(const QString& text)
    {
        if (text == text_)
            return;
        text_ = text;
        emit textChanged(text_);
    }
    void clear() { setText(QString()); }

signals:
    void textChanged(const QString& text);

private:
    QString text_;
};
