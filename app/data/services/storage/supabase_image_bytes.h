#pragma once

// The bytes of every picture drawn from storage, shared by all image widgets of the process: the 64 most
// recently used in memory, downloads under way shared by everyone asking for the same address, and the
// files themselves in a disk cache keyed independently of the signature. A stored object's address is
// signed first (resolveSupabaseImageUrl); a signature for another object is refused. Downloaded bytes are
// decrypted when stored encrypted and converted to a format the widgets draw.
//
// Collaborators come in through Dependencies so that tests run the store against the embedded backend; the
// process-wide store (shared()) signs through the application's resolver and downloads through the client
// bound for stored image URLs (bindStorageUrlClient).

#include <functional>
#include <list>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include "platform/async/shared_task.h"

class ImageFileCache;

class SupabaseImageBytes {
public:
    static constexpr int kMemoryEntries = 64;

    struct Dependencies {
        // The address to download for a stored one (signed for private objects).
        std::function<QCoro::Task<QString>(QString)> resolve;
        std::function<QCoro::Task<QByteArray>(QString)> download;
        // None: every file is downloaded.
        std::shared_ptr<ImageFileCache> diskCache;
    };

    explicit SupabaseImageBytes(Dependencies dependencies);

    // The process's store.
    static SupabaseImageBytes& shared();

    // The bytes of `url`: from memory, from a "data:" address, or fetched (one fetch per address at a time).
    // Fails with FormatError "invalid data url" for a "data:" address that does not decode, with StateError
    // "sign failed" when the signed address names another object, or with the download's error. A failed
    // fetch is not remembered: the next call fetches again.
    QCoro::Task<QByteArray> load(QString url);
    // The bytes without waiting: a memory hit (now the most recently used) or a decodable "data:" address
    // (kept in memory); none otherwise.
    std::optional<QByteArray> sync(const QString& url);

    // Whether a fetch of `url` is under way.
    bool isLoading(const QString& url) const;
    int memoryEntryCount() const;

private:
    struct State {
        Dependencies dependencies;
        std::list<std::pair<QString, QByteArray>> recent; // most recently used first
        QHash<QString, std::list<std::pair<QString, QByteArray>>::iterator> index;
        QHash<QString, SharedTask<QByteArray>> inFlight;

        std::optional<QByteArray> hit(const QString& url);
        void put(const QString& url, QByteArray bytes);
    };

    static QCoro::Task<QByteArray> fetchInto(std::shared_ptr<State> state, QString url);
    static QCoro::Task<QByteArray> fetch(std::shared_ptr<State> state, QString url);

    std::shared_ptr<State> state_;
};

// The bytes of a "data:" address (base64 or percent-encoded); none when it is malformed.
std::optional<QByteArray> decodeDataUrl(const QString& url);
