// The browser control of the panes.
#include "shell/HtmlCtrl.h"

#include <QVariant>

#include <cctype>

namespace {

// Kept in lower case because HasAppPrefix lowers only the address's side, so "APP:Close" matches
// too and reaches OnAppCommand as "Close".
constexpr std::string_view kAppPrefix = "app:";

bool HasAppPrefix(std::string_view url)
{
    if (url.size() < kAppPrefix.size())
        return false;
    for (size_t i = 0; i < kAppPrefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(url[i])) != kAppPrefix[i])
            return false;
    }
    return true;
}

}  // namespace

CHtmlCtrl::CHtmlCtrl(QWidget* parent, IHttpClient* client) : CFixHtmlView(parent, client) {}

CHtmlCtrl::~CHtmlCtrl() = default;

bool CHtmlCtrl::CreateFromStatic(int controlId, QWidget* parent)
{
    if (!parent)
        return false;
    QWidget* placeholder = nullptr;
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Skipping this object matters when the control already sits in the parent under the same
        // id; otherwise it would delete itself as its own placeholder.
        if (child != this && child->property(kControlIdProperty).isValid() &&
            child->property(kControlIdProperty).toInt() == controlId) {
            placeholder = child;
            break;
        }
    }
    if (!placeholder)
        return false;
    // Read before the delete, which takes the geometry with it.
    const QRect rect = placeholder->geometry();
    delete placeholder;
    setParent(parent);
    setGeometry(rect);
    setProperty(kControlIdProperty, controlId);
    // QWidget::setParent leaves a widget hidden, so it has to be shown again.
    show();
    return true;
}

void CHtmlCtrl::OnAppCommand(const std::string&) {}

void CHtmlCtrl::OnBeforeNavigate2(const std::string& url, bool& cancel)
{
    if (HasAppPrefix(url)) {
        // Returning here keeps the base class from ever handling a command address.
        cancel = true;
        OnAppCommand(url.substr(kAppPrefix.size()));
        return;
    }
    CFixHtmlView::OnBeforeNavigate2(url, cancel);
}
