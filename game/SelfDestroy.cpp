/*
 * On start it schedules its own destruction by action name, so the name in CallLater must match
 * the one in the table.
 */
#include "game/SelfDestroy.h"

#include "engine/core/World.h"

const vq::ActionTable& SelfDestroy::ActionList() {
    static const auto table = vq::ActionTable::For<SelfDestroy>({{"DestroyItSelf", &SelfDestroy::DestroyItSelf}});
    return table;
}

void SelfDestroy::OnStart() { CallLater("DestroyItSelf", kLifeSeconds); }

void SelfDestroy::DestroyItSelf() {
    world().Destroy(gameObject());
    world().log().Info("Destroyed");
}
