#pragma once

// A user with a login and a role in practice A, signed in on a client of its own: the second member the
// tests of rights and accounts need beside the world's administrator.

#include <memory>

#include "tests/app/backend/conformance_world.h"

namespace backend_test {

inline std::unique_ptr<BackendClient> signedInMemberOfA(ConformanceWorld& world, const QString& email, const char* role,
                                                        Row* profileOut = nullptr)
{
    const QString password = QStringLiteral("geheim-E-123");
    const AuthUser user = world.createUser(email, password);
    Row profile = ConformanceWorld::profile(user, world.officeA);
    profile["role"] = role;
    const Row stored = world.insert(*world.service, QStringLiteral("user_profile"), profile);
    if (profileOut)
        *profileOut = stored;
    std::unique_ptr<BackendClient> client = world.newClient();
    world.await(client->signInWithPassword(email, password));
    return client;
}

} // namespace backend_test
