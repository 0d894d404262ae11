#include "app/data/database/daos/patient_image_dao.h"

#include "app/data/database/daos/column_values.h"

using namespace Qt::StringLiterals;

namespace {

PatientImage readRow(const SqlRow& row)
{
    PatientImage e;
    e.id = column::optionalInteger(row, u"id"_s);
    e.officeId = column::integer(row, u"office_id"_s);
    e.patientId = column::integer(row, u"patient_id"_s);
    e.createdAt = column::instant(row, u"created_at"_s);
    e.title = column::optionalText(row, u"title"_s);
    e.note = column::optionalText(row, u"note"_s);
    e.imagePath = column::text(row, u"image_path"_s);
    e.imageUrl = column::optionalText(row, u"image_url"_s);
    e.mediaType = column::text(row, u"media_type"_s);
    e.deleted = column::flag(row, u"deleted"_s);
    return e;
}

void writeRow(const PatientImage& e, SqlArgs& values)
{
    values.reserve(10);
    values.push_back(column::of(e.id));
    values.push_back(column::of(e.officeId));
    values.push_back(column::of(e.patientId));
    values.push_back(column::of(e.createdAt));
    values.push_back(column::of(e.title));
    values.push_back(column::of(e.note));
    values.push_back(column::of(e.imagePath));
    values.push_back(column::of(e.imageUrl));
    values.push_back(column::of(e.mediaType));
    values.push_back(column::of(e.deleted));
}

DaoStatements statements()
{
    return {
        .getAll = u"SELECT * FROM patient_images WHERE deleted = 0 ORDER BY created_at DESC"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM patient_images ORDER BY created_at DESC"_s,
        .observeById = u"SELECT * FROM patient_images WHERE id = ?1 AND deleted = 0"_s,
        .deleteById = u"DELETE FROM patient_images WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM patient_images WHERE id IN ("_s,
    };
}

} // namespace

const TableMapping<PatientImage>& PatientImageDao::mapping()
{
    static const TableMapping<PatientImage> instance{
        u"patient_images"_s,
        {u"id"_s, u"office_id"_s, u"patient_id"_s, u"created_at"_s, u"title"_s, u"note"_s, u"image_path"_s,
         u"image_url"_s, u"media_type"_s, u"deleted"_s},
        writeRow,
        readRow,
    };
    return instance;
}

PatientImageDao::PatientImageDao(const std::shared_ptr<SqliteConnection>& database,
                                 const std::shared_ptr<ChangeListener>& changeListener)
    : EntityDao(database, changeListener, mapping(), statements())
{
}

PatientImageDao::~PatientImageDao() = default;

namespace {
const QString kByPatient =
    u"SELECT * FROM patient_images WHERE patient_id = ?1 AND deleted = 0 ORDER BY created_at DESC"_s;
} // namespace

QCoro::Task<std::vector<PatientImage>> PatientImageDao::getByPatientId(qint64 patientId)
{
    co_return queryAdapter_.queryListSync(kByPatient, mapping_.read, {patientId});
}

Stream<std::vector<PatientImage>> PatientImageDao::observeByPatientId(qint64 patientId)
{
    return queryAdapter_.queryListStream(kByPatient, mapping_.read, mapping_.table, {patientId});
}

LUMRIK_DAO_INSTANTIATE(Entity, PatientImage);
