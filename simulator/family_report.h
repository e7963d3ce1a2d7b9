#pragma once

#include "simulator/hayes_modem.h"
#include "simulator/simulated_device_family.h"

#include <QJsonObject>
#include <QString>

// What each device holds, and what the modem and the faults did: the simulator program's closing report.
// Texts are shown as the devices hold them (code page 1250, up to the first zero byte), records in hex,
// firmware areas by the extent written and its SHA-1, commands counted by kind and outcome.
QJsonObject FamilyReport(const SimulatedDeviceFamily& family, const SimulatedHayesModem* modem = nullptr);

// The same report as indented "key: value" lines for a person to read.
QString FamilyReportText(const QJsonObject& report);
