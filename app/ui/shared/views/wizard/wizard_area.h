#pragma once

// A column of a wizard page whose content is built anew only when its signature changes, so a page can
// refresh on every state change without losing the focus or the scroll position of an unchanged part.

#include <functional>

#include <QPointer>
#include <QString>
#include <QWidget>

class QVBoxLayout;

class WizardArea final : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*()>;
    explicit WizardArea(QWidget* parent = nullptr);
    void display(const QString& signature, const Builder& build);

private:
    QVBoxLayout* column_;
    QPointer<QWidget> content_;
    QString signature_;
    bool built_ = false;
};
