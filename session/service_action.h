#pragma once

#include <QString>

// What the tool did, as its service record names it; one table for the window and the command line.
enum class ServiceAction { Write, Info, StartUpdate, ModemSettings };

QString ServiceActionName(ServiceAction action);
