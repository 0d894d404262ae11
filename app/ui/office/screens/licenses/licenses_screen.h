#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QPointer>
#include <QStandardItemModel>
#include <QWidget>

#include "app/ui/office/screens/licenses/license_registry.h"
#include "platform/async/life_guard.h"

class QStackedWidget;
class TableBody;

// One package and the paragraphs of every licence naming it, in the order they were delivered.
struct LicensePackage {
    QString name;
    QList<QList<LicenseParagraph>> licenses;

    bool operator==(const LicensePackage&) const = default;
};

// The list of the packages whose licences the program ships ("Lizenzen"): one row per package with the
// first line of its first licence; a row opens the package's licence page.
class LicensesScreen final : public QWidget {
    Q_OBJECT
public:
    static inline const QString kEmpty = QStringLiteral("Keine Lizenzen gefunden");

    // Opens the licence page of a package; the router's LicenseRoute when none.
    using OpenLicense = std::function<void(const LicensePackage&)>;

    explicit LicensesScreen(std::unique_ptr<LicenseRegistry> registry, OpenLicense open = {}, QWidget* parent = nullptr);
    ~LicensesScreen() override;

    // Every entry of the registry grouped by package (in order of first appearance), then sorted by the
    // lower-cased name.
    static QCoro::Task<QList<LicensePackage>> loadLicenses(LicenseRegistry& registry);

    // None while loading.
    const std::optional<QList<LicensePackage>>& licenses() const { return licenses_; }
    bool isLoading() const { return !licenses_; }
    // "Keine Lizenzen gefunden" shows.
    bool showsEmpty() const;
    TableBody* table() const { return table_; }

private:
    QCoro::Task<void> load();
    void showLicenses(QList<LicensePackage> packages);
    void openRow(int row);

    std::shared_ptr<LicenseRegistry> registry_;
    OpenLicense open_;
    std::optional<QList<LicensePackage>> licenses_;
    QStandardItemModel rows_;
    QStackedWidget* body_;
    QWidget* empty_;
    TableBody* table_;
    LifeGuard life_;
};
