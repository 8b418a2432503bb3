#pragma once
#include <UIlib.h>

#include <string>
#include <vector>

// A text of a laid-out window that its control cuts off when the presenter draws it.
struct TTextFitFault {
    std::wstring control; // the control's name, or its class and place in the tree
    std::wstring text;
    std::string state;     // "normal", "selected" or "hot": the state whose font was measured
    std::string dimension; // "width" or "height"
    int needed = 0;        // pixels the drawn text takes
    int available = 0;     // pixels its control gives it
};

// Measures every shown text of manager's window with the presenter's own text layout (pango,
// the real fonts), in each state that draws it in another font, and returns the texts whose
// ink leaves their text area or the visible part of the controls around it. A text the
// control ends with an ellipsis on purpose (endellipsis, the combo box) fits by
// construction; edits and rich edits, which scroll their text, are not checked. Call it on
// the window's UI thread after its layout.
std::vector<TTextFitFault> FindClippedTexts(DuiLib::CPaintManagerUI* manager);

// "control 'name' (state): 'text' needs N px of width, has M" for failure messages.
std::string DescribeTextFitFault(const TTextFitFault& fault);
