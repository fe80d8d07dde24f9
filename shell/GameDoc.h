// The single document of the main window: it holds no data; it exists because the window is
// built as a document, a frame and a view.
#pragma once

class CGameDoc
{
public:
    virtual ~CGameDoc() = default;
    // The new-document step; nothing to set up.
    virtual bool OnNewDocument() { return true; }
};
