#pragma once

// The record's tab of photos, videos and documents: a search field, "Filtern:" with the three kinds,
// "Ansicht:" switching between a table and tiles, and the items that pass. The tab keeps only what the
// user set here (search, kinds, view); the items come from the view model through setValues.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <QString>
#include <QWidget>

#include "app/data/entities/patient_image.h"

class FieldOutlinedSearch;
class FilterChipsBar;
class PatientImagesSection;
class QLabel;
class QStackedLayout;
class QTableView;
class QVBoxLayout;
class TextController;

namespace patient_detail {

enum class MediaKind { image, video, document };

MediaKind mediaKindOf(const PatientImage& item);
// "Bild", "Video", "Dokument".
QString mediaKindLabel(MediaKind kind);
// The items, in their order, of a selected kind (none selected: all) whose title holds the search text
// (trimmed, any case); with a search text, items without title never pass.
std::vector<PatientImage> filterMedia(const std::vector<PatientImage>& items, const QString& search,
                                      const std::set<MediaKind>& kinds);
// The list's title: the trimmed title, else "Dokument" for a document and "Ohne Titel" for the rest.
QString mediaListTitle(const PatientImage& item);

struct ImagesTabValues {
    std::optional<qint64> patientId;
    std::vector<PatientImage> images;
    bool isLoading = false;
    bool isUploading = false;
};

struct ImagesTabCallbacks {
    // An item was tapped; `index` is its place among all items.
    std::function<void(const PatientImage& item, int index)> open;
    std::function<void(const PatientImage& item, QString title)> rename;
    std::function<void(const PatientImage& item)> remove;
};

class ImagesTab final : public QWidget {
    Q_OBJECT
public:
    explicit ImagesTab(ImagesTabCallbacks callbacks, QWidget* parent = nullptr);
    ~ImagesTab() override;

    void setValues(ImagesTabValues values);

    TextController& searchText() const { return *search_; }
    void setKindSelected(MediaKind kind, bool selected);
    bool isTileView() const { return tiles_; }
    void setTileView(bool tiles);
    // The label and tooltip of the view pill.
    QString viewLabel() const;
    QString viewToolTip() const;

    const std::vector<PatientImage>& shownItems() const { return shown_; }
    // "" while items show.
    QString emptyText() const;
    // Null while another body shows.
    QTableView* table() const;
    PatientImagesSection* section() const { return section_; }
    // The rename dialog (with "Löschen" when `manage`), and the delete question behind it.
    void renameItem(const PatientImage& item, bool manage);
    void confirmDelete(const PatientImage& item);

private:
    void rebuild();
    void openShown(int shownIndex);
    void manageShown(int shownIndex);

    ImagesTabCallbacks callbacks_;
    ImagesTabValues values_;
    std::shared_ptr<TextController> search_;
    std::set<MediaKind> kinds_;
    bool tiles_ = true;
    std::vector<PatientImage> shown_;
    FilterChipsBar* chips_ = nullptr;
    QWidget* viewPill_ = nullptr;
    QLabel* viewText_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    QWidget* content_ = nullptr;
    QTableView* table_ = nullptr;
    PatientImagesSection* section_ = nullptr;
    QString emptyText_;
    QString valuesKey_;
};

} // namespace patient_detail
