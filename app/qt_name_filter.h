#pragma once

#include <QString>

// The operator's file filters give "every file" as "*.*", which Windows matches against every name. Qt
// takes the pattern as it stands, so on Linux it would hide every name without a dot (a firmware image
// named "firmware" among them). This hands Qt "*" for it, which matches every name everywhere; the entries'
// captions and every other pattern stay as they are. The filter is in Qt's form: "Caption (*.a *.b);;...".
QString QtNameFilter(const QString& filter);
