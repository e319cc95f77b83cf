#pragma once

namespace vantrel {

// Tells assistive tools what this program's own controls are: a TLinkLabel is a link that can
// be pressed (not a plain label), and a QFrame drawn as a line is a separator (not an unnamed
// frame). Installs itself once; call it before the controls are first asked for.
void InstallAccessibleWidgets();

}  // namespace vantrel
