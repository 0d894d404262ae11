/*
 * Splits the page between two widgets. LeistungenScreen shares ownership of the view model, works
 * out which categories get a tab and passes content to a tab as one Values bundle through
 * setValues. LeistungenTabPage shows that bundle and reports user actions through Callbacks, so it
 * needs no view model member of its own. The search text takes another path: the page receives the
 * shared TextController directly.
 */
#pragma once

// The service catalogue page: one tab per category the therapists use ("Behandlungen", "Sporttherapie",
// "Heilpraktiker"), a category without entries badged. Wide windows show the search bar with the create
// button above the settings' catalogue tables; windows taller than wide a list under a floating toolbar.

#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QString>
#include <QWidget>

#include "app/ui/office/navigation/page_route_info.h"
#include "app/ui/office/screens/leistungen/leistungen_view_model.h"

// Forward declarations are enough here because the header just stores and returns pointers to
// these classes; a source file that calls into them has to include their headers.
class CatalogueTable;
class ControlBarSearchAdd;
class FilterChipsBar;
class QStackedLayout;
class QVBoxLayout;
class ServiceBlocksSection;
class TabBarBlurredLayout;
class ToolbarFloatingSearchAdd;
class TreatmentsSection;
class ButtonOutlined;

// The first two categories are both Treatment records, told apart by therapy type in the view
// model; service blocks are a record type of their own.
enum class LeistungenCategory { treatments, sportTherapies, serviceBlocks };

// One tab's page: both layouts, the one that fits the window shown.
class LeistungenTabPage final : public QWidget {
    Q_OBJECT
public:
    // A row is a position, not an id, so it must be resolved against the same list the rows were
    // built from: after a refresh, row 2 can be a different entry. A callback left unset is an
    // empty std::function, and calling that throws std::bad_function_call.
    struct Callbacks {
        std::function<void()> onCreate;
        std::function<void()> onImport;
        std::function<void()> onToggleFilter;
        std::function<void(bool)> onInitialConsultation;
        std::function<void(int row)> onOpen;
        std::function<void(int row)> onDelete;
        // The sections ask before they delete and then call these.
        std::function<void(const Treatment&)> deleteTreatment;
        std::function<void(const HeilpraktikerServiceBlock&)> deleteBlock;
        std::function<void(const Treatment&, const QString&)> openTreatment;
        std::function<void(const HeilpraktikerServiceBlock&)> openBlock;
    };
    // What a portrait row shows.
    struct PortraitRow {
        QString title;
        QString subtitle;
        QString price;
    };
    // The flags start as false and the lists empty, so whoever fills the bundle has to switch on
    // what a category needs.
    struct Values {
        std::vector<Treatment> treatments;
        std::vector<HeilpraktikerServiceBlock> blocks;
        std::vector<HeilpraktikerServiceBlockItem> items;
        QList<PortraitRow> rows;
        QString emptyText;
        bool showImport = false;
        bool showFilter = false;
        bool initialConsultation = false;
    };

    LeistungenTabPage(LeistungenCategory category, std::shared_ptr<TextController> search, Callbacks callbacks,
                      QWidget* parent = nullptr);

    void setValues(Values values);
    LeistungenCategory category() const { return category_; }
    bool showsPortrait() const;
    // The pointers behind these getters start as null, so test the result unless the widget is
    // known to exist on this page.
    TreatmentsSection* treatments() const { return treatmentsSection_; }
    ServiceBlocksSection* blocks() const { return blocksSection_; }
    CatalogueTable* portraitList() const { return portraitList_; }
    ControlBarSearchAdd* controlBar() const { return controlBar_; }
    ToolbarFloatingSearchAdd* floatingToolbar() const { return floating_; }
    FilterChipsBar* filterBar() const { return filterBar_; }
    ButtonOutlined* importButton() const { return importButton_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pickLayout();
    void rebuildFilterBar();

    LeistungenCategory category_;
    Callbacks callbacks_;
    Values values_;
    QStackedLayout* layouts_ = nullptr;
    QWidget* landscape_ = nullptr;
    QWidget* portrait_ = nullptr;
    QVBoxLayout* landscapeColumn_ = nullptr;
    ControlBarSearchAdd* controlBar_ = nullptr;
    ButtonOutlined* importButton_ = nullptr;
    FilterChipsBar* filterBar_ = nullptr;
    // The empty optional is a third state beside true and false, which lets "nothing recorded yet"
    // be told from a recorded false.
    std::optional<bool> filterBarChecked_;
    TreatmentsSection* treatmentsSection_ = nullptr;
    ServiceBlocksSection* blocksSection_ = nullptr;
    CatalogueTable* portraitList_ = nullptr;
    ToolbarFloatingSearchAdd* floating_ = nullptr;
};

class LeistungenScreen final : public QWidget {
    Q_OBJECT
public:
    using Navigate = std::function<void(PageRouteInfo)>;

    explicit LeistungenScreen(std::shared_ptr<LeistungenViewModel> viewModel, QWidget* parent = nullptr);
    ~LeistungenScreen() override;

    // Until this is called navigate_ is empty, and invoking an empty std::function throws.
    void setNavigate(Navigate navigate) { navigate_ = std::move(navigate); }

    // Dereferences without a check, so the screen must be constructed with a non-null view model.
    LeistungenViewModel& viewModel() const { return *viewModel_; }
    TabBarBlurredLayout* tabs() const { return tabs_; }
    // "leistungen-tabs-" and the number of tabs.
    QString tabsKey() const;
    QList<LeistungenTabPage*> pages() const { return pages_; }
    LeistungenTabPage* page(LeistungenCategory category) const;

    // The categories shown, in tab order.
    static QList<LeistungenCategory> shownCategories(const TherapistRoleUsage& usage);
    // The subtitle of a treatment's portrait row.
    static QString treatmentSubtitle(const Treatment& treatment, bool roomManagementEnabled);

    // The therapy type is a separate argument because an empty optional has no treatment to read
    // it from.
    void openTreatment(const std::optional<Treatment>& treatment, const QString& therapyType);
    void openBlock(const std::optional<HeilpraktikerServiceBlock>& block);

private:
    void render();
    void rebuildTabs(const QList<LeistungenCategory>& categories);
    LeistungenTabPage::Values valuesFor(LeistungenCategory category) const;
    bool isMissing(LeistungenCategory category) const;
    void go(PageRouteInfo route);
    void askDeleteRow(LeistungenCategory category, int row);

    std::shared_ptr<LeistungenViewModel> viewModel_;
    Navigate navigate_;
    QVBoxLayout* frame_ = nullptr;
    TabBarBlurredLayout* tabs_ = nullptr;
    QList<LeistungenCategory> categories_;
    QList<bool> badges_;
    QList<LeistungenTabPage*> pages_;
};
