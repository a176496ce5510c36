// The text of a label (a static control of a template). A label whose template gives it the
// dynamic property "ellipsis" with the value "path" (the path-ellipsis style) shows a text
// too wide for it with its middle cut out ("/home/u/…/file.mp3"), again at every resize,
// and the whole text as its tooltip; its window text stays the whole text.
#pragma once

#include <QString>

class QLabel;

void SetLabelText(QLabel* pLabel, const QString& strText);
// The whole text, also while the label shows it shortened.
QString GetLabelText(const QLabel* pLabel);
