/*
 * Passes two creators to the registry for later registration.
 */
#include "platform/library/views/standard_views.h"

void InstallStandardViewCreators()
{
    SetStandardViewCreators(CBackgroundPictView::Create, CSliderPictControlEditor::Create);
}
