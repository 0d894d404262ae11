#pragma once

// A therapist's page: the tabs "Stammdaten", "Arbeitszeiten", "Abwesenheiten" and, by the roles,
// "Behandlungen" and "Heilpraktiker", with the header (avatar, name, role pills); for a new therapist the
// empty form under "Neuen Therapeuten erstellen". The primary action follows the tab ("Bearbeiten" /
// "Speichern", "Bearbeiten" / "Fertig"), "Abbrechen" leaves the master-data edit, Esc does the same.
//
// Decided: the kit's detail frame takes its tabs and header when made, so the frame is made anew when the
// tab set, the header or the user's rights change (coalesced to one rebuild per turn of the event loop);
// every other change is written into the sections and the bottom bar in place, so typing never loses the
// field. The tab set follows the live roles: when the tab shown goes away, the page shows "Stammdaten".

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QPointer>

#include "app/ui/office/navigation/page_route_info.h"
#include "app/ui/office/screens/therapists/detail/therapist_detail_view_model.h"
#include "app/ui/office/screens/therapists/detail/working_hours_editor_screen.h"
#include "app/ui/shared/views/bars/bar_bottom_blurred.h"
#include "app/ui/shared/views/bars/detail_tabs.h"
#include "app/ui/shared/views/detail/stacked_detail_screen.h"
#include "app/ui/shared/views/layout/next_turn_render.h"
#include "platform/async/life_guard.h"

class AvatarGeneratorService;
class ShiftScheduleSection;
class DetailScreen;
class MasonryGrid;
class QVBoxLayout;

namespace therapist_detail {

class AbsenceSection;
class AdminSection;
class CalendarFeedSection;
class TherapistColorSection;
class TherapistHeader;
class TherapistMainData;
class TherapistRolesSection;
class TherapistServiceBlocksSection;
class TreatmentSection;
class WorkingHoursSection;

enum class TherapistPage { masterData, workingHours, absences, treatments, heilpraktiker };

struct TherapistTab {
    TherapistPage page;
    DetailTabItem item;
    // Only with a badge.
    QString tooltip;
};

class TherapistDetailScreen final : public StackedDetailScreen<TherapistDetailViewModel> {
    Q_OBJECT
public:
    using Navigate = std::function<void(PageRouteInfo)>;
    struct Services {
        std::shared_ptr<AvatarGeneratorService> avatarGenerator;
        // Asks whether to drop unsaved changes; the kit's discard dialog when none.
        std::function<QCoro::Task<bool>(QWidget* context)> confirmDiscard;
        // What the working-hours editor needs besides the plan.
        WorkingHoursEditorServices editor;
        // Opens a full page without a route of its own; the router's pushPage when none.
        std::function<void(const QWidget* context, QString name, std::function<QWidget*()> build)> openPage;
        // The admin section's "Historie" shows a record's changes; none without the right to see them.
        std::function<void(QWidget* context, const QString& tableName, qint64 recordId)> openHistory;
    };

    TherapistDetailScreen(std::shared_ptr<TherapistDetailViewModel> viewModel,
                          std::optional<TherapistWithDetails> routeTherapist, Services services = {},
                          QWidget* parent = nullptr);
    ~TherapistDetailScreen() override;

    void setNavigate(Navigate navigate) { navigate_ = std::move(navigate); }

    // The tabs of an existing therapist with these roles and counts.
    static std::vector<TherapistTab> tabsFor(const std::set<TherapistRole>& roles, int openAbsenceRequests,
                                             bool availabilityMissing);

    // Rebuilds now, whatever is pending.
    void render();

    DetailScreen* frame() const;
    QString pageTitle() const;
    QString pageKey() const;
    const std::vector<TherapistTab>& tabs() const { return tabs_; }
    QStringList tabLabels() const;
    // The index of the tab the page shows.
    int shownTab() const;
    TherapistHeader* header() const { return header_; }
    TherapistMainData* mainData() const { return mainData_; }
    TherapistRolesSection* rolesSection() const { return roles_; }
    TherapistColorSection* colorSection() const { return color_; }
    AdminSection* adminSection() const { return admin_; }
    CalendarFeedSection* feedSection() const { return feed_; }
    WorkingHoursSection* workingHoursSection() const { return hours_; }
    AbsenceSection* absenceSection() const { return absences_; }
    ShiftScheduleSection* shiftSection() const { return shifts_; }
    const BarButton& primaryAction() const { return primary_; }
    const BarButton& secondaryAction() const { return secondary_; }
    // What a tap on the primary / secondary action does.
    void pressPrimary();
    void pressSecondary();

    void showColorPicker();
    void openAvatarCamera();
    void openAvatarGenerator();
    void openAvatarActions();
    // "Abwesenheit erstellen" / "Abwesenheit beantragen": the absence form, its input to onAddAbsence.
    QCoro::Task<void> openAbsenceDialog();
    // The working-hours editor over the page, saving through the view model.
    void openWorkingHoursEditor(int rotationWeeks, WeeklyPlan hoursByWeek, int currentWeekIndex);

protected:
    QWidget* detailBuilder(TherapistDetailViewModel& viewModel) override;
    bool onEscPressed(TherapistDetailViewModel& viewModel) override;

private:
    const TherapistWithDetails* shownTherapist() const;
    QString structureKey() const;
    void rebuildFrame();
    void updateInPlace();
    void updateActions();
    QWidget* masterDataPage();
    QWidget* workingHoursPage();
    QWidget* emptyPage();
    QWidget* absencesPage();
    QWidget* treatmentsPage();
    QWidget* heilpraktikerPage();
    QWidget* newTherapistForm();
    QWidget* padded(QWidget* child, QMargins margins);
    TherapistHeader* makeHeader();
    QCoro::Task<void> cancelWithQuestion();
    QCoro::Task<void> runSave();
    void go(PageRouteInfo route);

    std::optional<TherapistWithDetails> routeTherapist_;
    Services services_;
    Navigate navigate_;
    QWidget* holder_ = nullptr;
    QVBoxLayout* holderLayout_ = nullptr;
    QPointer<DetailScreen> frame_;
    QString builtKey_;
    std::vector<TherapistTab> tabs_;
    BarButton primary_;
    BarButton secondary_;
    QWidget* formRoot_ = nullptr;
    TherapistHeader* header_ = nullptr;
    TherapistMainData* mainData_ = nullptr;
    TherapistRolesSection* roles_ = nullptr;
    TherapistColorSection* color_ = nullptr;
    AdminSection* admin_ = nullptr;
    CalendarFeedSection* feed_ = nullptr;
    WorkingHoursSection* hours_ = nullptr;
    AbsenceSection* absences_ = nullptr;
    ShiftScheduleSection* shifts_ = nullptr;
    TreatmentSection* physio_ = nullptr;
    TreatmentSection* sport_ = nullptr;
    TherapistServiceBlocksSection* blocks_ = nullptr;
    NextTurnRender nextRender_{this, [this] { render(); }};
    LifeGuard alive_;
};

} // namespace therapist_detail
