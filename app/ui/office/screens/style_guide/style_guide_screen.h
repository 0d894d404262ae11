#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class DetailScreen;
class Section;

// A usage count as the style guide shows it ("×49"): body-small on a faint badge.
class StyleGuideCountBadge final : public QWidget {
    Q_OBJECT
public:
    explicit StyleGuideCountBadge(const QString& text, QWidget* parent = nullptr);

    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

// The opening card: what the page is and how to read it.
class StyleGuideIntro final : public QWidget {
    Q_OBJECT
public:
    explicit StyleGuideIntro(QWidget* parent = nullptr);

    Section* section() const { return section_; }

private:
    Section* section_;
};

// One text component: its name, its count and a sample in its style.
class StyleGuideTypeRow final : public QWidget {
    Q_OBJECT
public:
    StyleGuideTypeRow(const QString& name, const QString& count, QWidget* sample, QWidget* parent = nullptr);
};

// The design system's reference for the people who build screens: colours, spacing and radius scales,
// text styles and the kit's components, each with a manual snapshot of how often it is used.
class StyleGuideScreen final : public QWidget {
    Q_OBJECT
public:
    explicit StyleGuideScreen(QWidget* parent = nullptr);

    DetailScreen* detail() const { return detail_; }
    // The title of every block, top to bottom ("Design System" for the intro).
    QStringList blockTitles() const;

private:
    DetailScreen* detail_;
    QList<Section*> blocks_;
};
