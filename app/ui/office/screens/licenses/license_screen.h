#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include "app/ui/office/navigation/routes.h"

// One paragraph of a licence: a heading (indent -1) as a dark large title with 16 below, any other as
// dark body text.
class LicenseParagraphWidget final : public QWidget {
    Q_OBJECT
public:
    explicit LicenseParagraphWidget(const LicenseParagraph& paragraph, QWidget* parent = nullptr);

    bool isHeading() const { return heading_; }
    QWidget* text() const { return text_; }

private:
    bool heading_;
    QWidget* text_;
};

// The paragraphs of one licence, one under the other.
class LicenseSectionWidget final : public QWidget {
    Q_OBJECT
public:
    explicit LicenseSectionWidget(const QList<LicenseParagraph>& paragraphs, QWidget* parent = nullptr);
};

// Every licence of a package, in the order given.
class LicenseListWidget final : public QWidget {
    Q_OBJECT
public:
    explicit LicenseListWidget(const QList<QList<LicenseParagraph>>& licenses, QWidget* parent = nullptr);
};

// The licence page of one package ("Lizenz").
class LicenseScreen final : public QWidget {
    Q_OBJECT
public:
    LicenseScreen(QString name, QList<QList<LicenseParagraph>> licenses, QWidget* parent = nullptr);

    QString name() const { return name_; }
    LicenseListWidget* list() const { return list_; }

private:
    QString name_;
    LicenseListWidget* list_;
};

// The frame of both licence pages: the themed page background with its picture and the title row (back
// button, page title) above the content.
QWidget* licensePageFrame(const QString& title, QWidget* content);
