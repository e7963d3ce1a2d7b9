/*
 * Maps an action to its record name by position, so the table must keep ServiceAction's order;
 * at() throws for a value beyond it.
 */
#include "session/service_action.h"

#include <array>

QString ServiceActionName(ServiceAction action) {
    static const std::array<QString, 4> kNames = {QStringLiteral("write"), QStringLiteral("info"),
                                                  QStringLiteral("start-update"),
                                                  QStringLiteral("modem-settings")};
    return kNames.at(static_cast<std::size_t>(action));
}
