#pragma once

// The therapist cards of the therapists tab, painted by one delegate over a list model (never a widget per
// card): the grid card (photo over the palette colour with role badges, name, status pills, treatments or
// service blocks, the current week's hours) and the compact card of portrait windows (photo, name, the
// availability and request pills). Tooltips and taps go through the delegate and the view. Photos come
// from the kit's thumbnail cache; the initials stand in while one loads and when it cannot be had.

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QAbstractListModel>
#include <QColor>
#include <QImage>
#include <QListView>
#include <QSet>
#include <QStyledItemDelegate>

#include "app/data/entities/therapist_role.h"
#include "app/data/entities/therapist_with_details.h"
#include "platform/async/life_guard.h"
#include "platform/values/date_time.h"

class ImageThumbnails;

// One weekday row of a working-hours list: "Montag:" and "08:00–12:00 Uhr und 13:00–17:00 Uhr" or "frei".
struct WorkingHoursLine {
    QString day;
    QString hours;

    bool operator==(const WorkingHoursLine&) const = default;
};

// Monday to Friday always, Saturday and Sunday only with entries; each day's ranges sorted by start.
QList<WorkingHoursLine> workingHoursLines(const std::vector<TherapistWorkingHour>& hours);

struct TherapistCardPill {
    QString label;
    QColor color;
    QString tooltip;
};

// What one card shows.
struct TherapistCardData {
    std::optional<qint64> id;
    QString name;
    QString initials;
    // The stored photo ("image_url"); none or empty without one.
    std::optional<QString> imageUrl;
    // None without a palette index 0 … 9.
    std::optional<QColor> color;
    QColor badgeColor;
    std::vector<TherapistRole> roles;
    QList<TherapistCardPill> pills;
    QString assignmentsTitle;
    QString assignmentsText;
    // With the treatments' short names, for narrow cards.
    QString assignmentsShortText;
    QString hoursTitle;
    QList<WorkingHoursLine> hours;
    // Only the availability and request pills: the compact card's.
    QList<TherapistCardPill> compactPills;
};

TherapistCardData therapistCardData(const TherapistWithDetails& therapist,
                                    const std::map<qint64, QString>& serviceBlockNamesById, bool hasNoAvailability,
                                    int openAbsenceRequests, const DateTime& now);

// Columns of the landscape grid: floor(width / 260), 2 … 6.
int therapistGridColumns(int width);

class TherapistCardModel final : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setCards(std::vector<TherapistWithDetails> therapists, std::vector<TherapistCardData> cards);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const TherapistCardData* cardAt(int row) const;
    const TherapistWithDetails* therapistAt(int row) const;

private:
    std::vector<TherapistWithDetails> therapists_;
    std::vector<TherapistCardData> cards_;
};

class TherapistCardDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    TherapistCardDelegate(const TherapistCardModel* model, QObject* parent = nullptr);

    void setCompact(bool compact) { compact_ = compact; }
    bool isCompact() const { return compact_; }
    // Where photos come from (the process's thumbnails by default) and who repaints once one arrives.
    void setThumbnails(ImageThumbnails& thumbnails) { thumbnails_ = &thumbnails; }
    void setOnPhotoLoaded(std::function<void()> onLoaded) { onPhotoLoaded_ = std::move(onLoaded); }
    // The card's photo when it is at hand; otherwise starts loading it (once) and answers none.
    std::optional<QImage> photoOf(const TherapistCardData& card) const;
    // Photos that failed are asked for again after this (a new list of cards).
    void forgetFailedPhotos() { failedPhotos_.clear(); }
    void setItemSize(QSize size) { itemSize_ = size; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The tooltip at `point` inside a card painted in `rect`; empty where none is.
    QString tooltipAt(const QRect& rect, const TherapistCardData& card, const QPoint& point) const;

private:
    ImageThumbnails& thumbnails() const;

    const TherapistCardModel* model_;
    bool compact_ = false;
    QSize itemSize_{260, 325};
    ImageThumbnails* thumbnails_ = nullptr;
    std::function<void()> onPhotoLoaded_;
    // Without it a broken address would be fetched again on every repaint.
    mutable QSet<QString> failedPhotos_;
    LifeGuard alive_;
};

// The cards in a grid: in landscape floor(width / 260) columns (2 … 6), 8 apart, width to height 0.8; in
// portrait compact cards 440 wide at most, 80 free above and below.
class ResponsiveTherapistList final : public QListView {
    Q_OBJECT
public:
    static constexpr int kSpacing = 8;
    static constexpr int kPortraitMargin = 80;

    explicit ResponsiveTherapistList(QWidget* parent = nullptr);

    TherapistCardModel* cards() const { return model_; }
    TherapistCardDelegate* delegate() const { return delegate_; }
    void setPortrait(bool portrait);
    bool isPortrait() const { return portrait_; }
    // Columns shown at the current width.
    int columns() const { return columns_; }
    void setOnOpen(std::function<void(int row)> onOpen) { onOpen_ = std::move(onOpen); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();

    TherapistCardModel* model_;
    TherapistCardDelegate* delegate_;
    std::function<void(int)> onOpen_;
    bool portrait_ = false;
    int columns_ = 2;
};
