#pragma once

#include "ports/serial_devices.h"

#include <QJsonObject>
#include <QString>

#include <vector>

// `ports`: each serial device present, as a line of text or as one JSON event (event "port").
QString SerialDevicesText(const std::vector<SerialDevice>& devices);
QJsonObject SerialDeviceEvent(const SerialDevice& device);
