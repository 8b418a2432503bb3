/*
 * Turns layout text into a control tree. Create resets the callback, manager and error text, then
 * ParseDocument loads the XML, either inline or through the resource source, parses it with
 * pugixml and hands the root's children to ParseChildren. ParseChildren builds each element,
 * recurses for nested elements and calls back into ParseDocument for includes. Resource elements
 * go to the paint manager through ParseResource. A failure adds a line to m_errors rather than
 * stopping the build, so a partial tree can come back. The depth argument counts includes only.
 */
#include "CDialogBuilder.h"

#include "CContainerUI.h"
#include "CControlFactory.h"
#include "CPaintManagerUI.h"
#include "UiText.h"

#include <pugixml.hpp>

namespace DuiLib {

namespace {

// Includes nest at most this deep, so that a layout including itself ends.
const int kMaxDepth = 16;

// Converts pugixml's UTF-8 to the kit's wide string, reading a null pointer as empty.
CDuiString Wide(const char* text)
{
    return UiFromUtf8(text != nullptr ? text : "");
}

// Names of elements that configure the manager instead of becoming controls.
bool IsResourceElement(const CDuiString& name)
{
    return SameName(name, L"Font") || SameName(name, L"Default") || SameName(name, L"Style") ||
           SameName(name, L"Image");
}

} // namespace

CControlUI* CDialogBuilder::Create(LPCTSTR xml, LPCTSTR type, IDialogBuilderCallback* pCallback,
                                   CPaintManagerUI* pManager, CControlUI* pParent)
{
    // Each call clears the errors, so GetErrors reports only the latest Create.
    m_pCallback = pCallback;
    m_pManager = pManager;
    m_errors.clear();
    return ParseDocument(xml != nullptr ? xml : L"", pParent, 0);
}

CDuiString CDialogBuilder::GetErrors() const
{
    return m_errors;
}

void CDialogBuilder::AddError(const CDuiString& text)
{
    if (!m_errors.empty()) m_errors += L"\n";
    m_errors += text;
}

CControlUI* CDialogBuilder::ParseDocument(const CDuiString& xml, CControlUI* pParent, int depth)
{
    // Nested elements keep the same depth, so this limit counts Include levels only: depths 0
    // through 16 are built.
    if (depth > kMaxDepth) {
        AddError(L"layouts include each other too deeply");
        return nullptr;
    }
    std::string text;
    // Leading whitespace is skipped, so "  <Window>" counts as inline XML. A name such as
    // "main.xml", or an all-blank string, is asked of the resource source.
    size_t first = xml.find_first_not_of(L" \t\r\n");
    if (first != CDuiString::npos && xml[first] == L'<') {
        text = UiToUtf8(xml);
    } else {
        IUIResourceSource* source = CPaintManagerUI::GetResourceSource();
        if (source == nullptr || !source->LoadLayoutText(xml, &text)) {
            AddError(L"layout not found: " + xml);
            return nullptr;
        }
    }
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) {
        AddError(L"layout is not valid XML: " + Wide(parsed.description()));
        return nullptr;
    }
    pugi::xml_node root = doc.document_element();
    if (SameName(Wide(root.name()), L"Window")) {
        // Window attributes apply only to the top document, so an included layout with a Window
        // root adds its children but not its window settings.
        if (m_pManager != nullptr && depth == 0) {
            for (pugi::xml_attribute attribute : root.attributes()) {
                m_pManager->SetWindowAttribute(Wide(attribute.name()).c_str(), Wide(attribute.value()).c_str());
            }
        }
        return ParseChildren(root, pParent, depth);
    }
    // Without a Window root the document node itself is walked, so its root element becomes the
    // first control.
    return ParseChildren(doc, pParent, depth);
}

void CDialogBuilder::ParseResource(const pugi::xml_node& node)
{
    // With no manager, resource elements are dropped without an error.
    if (m_pManager == nullptr) return;
    CDuiString name = Wide(node.name());
    if (SameName(name, L"Font")) {
        // Missing attributes fall back to id -1, size 12 and false for every flag.
        m_pManager->AddFont(node.attribute("id").as_int(-1), Wide(node.attribute("name").value()).c_str(),
                            node.attribute("size").as_int(12), node.attribute("bold").as_bool(),
                            node.attribute("underline").as_bool(), node.attribute("italic").as_bool(),
                            node.attribute("default").as_bool());
    } else if (SameName(name, L"Default")) {
        m_pManager->AddDefaultAttributeList(Wide(node.attribute("name").value()).c_str(),
                                            Wide(node.attribute("value").value()).c_str());
    } else if (SameName(name, L"Style")) {
        m_pManager->AddStyle(Wide(node.attribute("name").value()).c_str(),
                             Wide(node.attribute("value").value()).c_str());
    }
}

CControlUI* CDialogBuilder::ParseChildren(const pugi::xml_node& node, CControlUI* pParent, int depth)
{
    // The first control produced at this level, built here or returned by an include; Create
    // returns it.
    CControlUI* first = nullptr;
    for (pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element) continue;
        CDuiString name = Wide(child.name());
        if (IsResourceElement(name)) {
            ParseResource(child);
            continue;
        }
        if (SameName(name, L"Include")) {
            CDuiString source = Wide(child.attribute("source").value());
            // For example, count="3" builds the included layout three times into pParent; 0 or
            // less includes nothing.
            int count = child.attribute("count").as_int(1);
            for (int i = 0; i < count; ++i) {
                CControlUI* included = ParseDocument(source, pParent, depth + 1);
                if (first == nullptr) first = included;
            }
            continue;
        }
        // With no parent, further siblings have nowhere to go. The first control kept wins, and
        // the rest of this level is abandoned after one error.
        if (pParent == nullptr && first != nullptr) {
            AddError(L"a layout has one root; ignored: " + name);
            break;
        }
        // For example, "Button" is asked of the factory as "CButtonUI"; the callback is asked only
        // when the factory has no such control.
        CControlUI* control = CControlFactory::GetInstance()->CreateControl(L"C" + name + L"UI");
        if (control == nullptr && m_pCallback != nullptr) control = m_pCallback->CreateControl(name.c_str());
        if (control == nullptr) {
            AddError(L"unknown element: " + name);
            continue;
        }
        // The manager is set before any attribute so that setters can reach it. Defaults come
        // first, so the element's own attributes override them.
        control->SetManager(m_pManager, nullptr, false);
        if (m_pManager != nullptr) {
            CDuiString defaults = m_pManager->GetDefaultAttributeList(name.c_str());
            if (!defaults.empty()) control->ApplyAttributeList(defaults.c_str());
        }
        for (pugi::xml_attribute attribute : child.attributes()) {
            control->SetAttribute(Wide(attribute.name()).c_str(), Wide(attribute.value()).c_str());
        }
        // Children are built into this control before it joins its own parent. Any child node, not
        // only an element, makes the check run.
        if (child.first_child()) {
            if (control->GetInterface(L"IContainer") != nullptr) {
                ParseChildren(child, control, depth);
            } else {
                AddError(L"element " + name + L" cannot hold other elements");
            }
        }
        if (pParent != nullptr) {
            auto* container = static_cast<IContainerUI*>(pParent->GetInterface(L"IContainer"));
            // A control its parent will not take is deleted and never becomes first. With no
            // pParent, the control is returned unattached.
            if (container == nullptr || !container->Add(control)) {
                AddError(L"element " + name + L" has no container to go into");
                delete control;
                continue;
            }
        }
        if (first == nullptr) first = control;
    }
    return first;
}

} // namespace DuiLib
