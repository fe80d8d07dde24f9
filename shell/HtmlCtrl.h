// A browser used as a child control of a pane rather than as a view of its own: it takes the
// place of a placeholder child, and addresses with the "app:" prefix never navigate but reach
// OnAppCommand, so a page can talk to the program.
#pragma once

#include "shell/FixHtmlView.h"

#include <string>

// The property that names a child's control id in a pane, as the dialog templates did.
constexpr const char* kControlIdProperty = "controlId";

class CHtmlCtrl : public CFixHtmlView
{
    Q_OBJECT

public:
    explicit CHtmlCtrl(QWidget* parent = nullptr, IHttpClient* client = nullptr);
    ~CHtmlCtrl() override;

    // Takes the place of the parent's child with that control id (its geometry, its id) and
    // deletes the placeholder; false when there is no such child.
    bool CreateFromStatic(int controlId, QWidget* parent);

    // A page's "app:" address, without the prefix; the base does nothing.
    virtual void OnAppCommand(const std::string& command);

protected:
    void OnBeforeNavigate2(const std::string& url, bool& cancel) override;
};
