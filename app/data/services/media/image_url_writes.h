#pragma once

// The one road of a person's picture (a user's profile, a therapist): the practice's uploader stores it,
// and its public address is written as the row's "image_url" through the generic partial update. Each
// call answers the write's own result, so that a refused write is never reported as success.

#include <memory>
#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/services/office/office_image_uploader.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

// Writes `address` (none clears it) as "image_url" of row `id` of T's table; false when the write fails,
// and after logging `failureLine` and the error when it throws.
template<class T>
QCoro::Task<bool> writeImageUrl(std::shared_ptr<UniversalEntityService> entities, qint64 id,
                                std::optional<QString> address, QString failureLine)
{
    try {
        Row fields = Row::object();
        fields["image_url"] = address ? Row(address->toStdString()) : Row();
        QCoro::Task<bool> writing = entities->updateFields<T>(id, std::move(fields));
        co_return co_await writing;
    } catch (...) {
        devLog(failureLine + describeError(std::current_exception()));
        co_return false;
    }
}

// Stores the picture and writes its address; false when the uploader stores nothing or the write fails.
template<class T>
QCoro::Task<bool> uploadImageUrl(std::shared_ptr<OfficeImageUploader> images,
                                 std::shared_ptr<UniversalEntityService> entities, qint64 id, QByteArray bytes,
                                 QString extension, QString failureLine)
{
    QCoro::Task<std::optional<QString>> uploading = images->upload(std::move(bytes), std::move(extension));
    const std::optional<QString> address = co_await uploading;
    if (!address)
        co_return false;
    QCoro::Task<bool> writing = writeImageUrl<T>(std::move(entities), id, address, std::move(failureLine));
    co_return co_await writing;
}

// Lets the user pick a picture, then as uploadImageUrl with the file's extension ("png" without one);
// none when nothing was picked, which is no failure, false for a file that could not be read.
template<class T>
QCoro::Task<std::optional<bool>> pickAndUploadImageUrl(std::shared_ptr<OfficeImageUploader> images,
                                                       std::shared_ptr<UniversalEntityService> entities, qint64 id,
                                                       QString failureLine)
{
    QCoro::Task<std::optional<PickedImage>> picking = images->pickImage();
    std::optional<PickedImage> picked = co_await picking;
    if (!picked)
        co_return std::nullopt;
    if (picked->bytes.isEmpty())
        co_return false;
    const QString extension = picked->extension.value_or(QStringLiteral("png"));
    QCoro::Task<bool> uploading = uploadImageUrl<T>(std::move(images), std::move(entities), id,
                                                    std::move(picked->bytes), extension, std::move(failureLine));
    co_return co_await uploading;
}
