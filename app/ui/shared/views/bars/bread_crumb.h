#pragma once

#include <functional>

#include <QList>
#include <QScrollArea>
#include <QString>

// One crumb of a detail screen's trail; a crumb with a tap callback leads back there.
struct BreadcrumbItem {
    QString label;
    std::function<void()> onTap;
};

class BaseText;

// The trail: the crumbs in a row that scrolls sideways when it does not fit, "›" between them; the last
// crumb bold in on-primary, the others lighter.
class BreadCrumb final : public QScrollArea {
    Q_OBJECT
public:
    explicit BreadCrumb(QList<BreadcrumbItem> crumbs, QWidget* parent = nullptr);

    const QList<BreadcrumbItem>& crumbs() const { return crumbs_; }
    // The crumbs' labels as shown, in order.
    QList<BaseText*> crumbLabels() const { return labels_; }

private:
    QList<BreadcrumbItem> crumbs_;
    QList<BaseText*> labels_;
};
