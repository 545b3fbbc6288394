/*
 * Walks paths through findObjectInternal, buildObjectName, expandObjectName and getNamedChild over
 * the fixed tree described below. In these paths "^" climbs to the parent, "." separates names,
 * "/" returns to the root of the tree being searched, "shared::" starts at CObject::SharedObject,
 * and "#n" picks among siblings of one name. Each table row gives the result from b and from the
 * root, so relative steps can be compared with absolute ones.
 */
#include "Support/ObjectClasses.h"

namespace kortest {
namespace {

// The tree: the root holds a (with children b, x, x#1, x#2) and font, font#1 and
// font#2; the shared root holds font (with child base) and name.
class CObjectPaths : public ::testing::Test {
protected:
    void SetUp() override {
        a = addObject(root.root, "core:object", "a");
        b = addObject(a, "core:object", "b");
        for (int i = 0; i < 3; ++i)
            xs.push_back(addObject(a, "core:object", "x"));
        addObject(root.root, "core:object", "font");
        addObject(root.root, "core:object", "font");
        addObject(root.root, "core:object", "font");
        CObject* sharedFont = addObject(CObject::SharedObject, "core:object", "font");
        sharedBase = addObject(sharedFont, "core:object", "base");
        addObject(CObject::SharedObject, "core:object", "name");
    }
    void TearDown() override {
        // Each release takes the child out of the shared root's list, so index 0 always names the
        // next one and the loop ends when the list is empty.
        while (CObject::SharedObject->getChildCount() > 0)
            CObject::SharedObject->getChild(0)->release();
    }

    std::string find(const CObject* from, const char* path) {
        const CObject* found = from->findObjectInternal(path);
        // The root gets a marker of its own so a hit on it is not mistaken for a named object.
        return found == nullptr ? "<null>" : found == root.root ? "<root>" : str(found->getFullName());
    }

    SharedRootScope shared;
    RootScope root;
    CObject* a = nullptr;
    CObject* b = nullptr;
    std::vector<CObject*> xs;
    CObject* sharedBase = nullptr;
};

// Reading the rows: "#" alone and "#-0" reach the highest index (x#2), "#-1" counts one down from
// it, "#+1" reaches x#1, "#abc" is index 0, and "^" from the root finds nothing because the root
// has no parent.
TEST_F(CObjectPaths, FindObjectInternal) {
    struct Case {
        const char* path;
        const char* fromB;
        const char* fromRoot;
    } cases[] = {
        {"", "<null>", "<null>"},
        {"/", "<null>", "<null>"},
        {"shared::", "<null>", "<null>"},
        {".", "a.b", "<root>"},
        {"^", "a", "<null>"},
        {"^^", "<root>", "<null>"},
        {"^x", "a.x", "<null>"},
        {"^.x", "a.x", "<null>"},
        {"a.b", "a.b", "a.b"},
        {"a.", "<null>", "<null>"},
        {"a..", "a", "a"},
        {"a", "a", "a"},
        {"a.x#", "a.x#2", "a.x#2"},
        {"a.x#+1", "a.x#1", "a.x#1"},
        {"a.x#-1", "a.x#1", "a.x#1"},
        {"a.x#+5", "<null>", "<null>"},
        {"a.x#-0", "a.x#2", "a.x#2"},
        {"a.x#abc", "a.x", "a.x"},
        {"a.x#2", "a.x#2", "a.x#2"},
        {"a.x#3", "<null>", "<null>"},
        {"font#1", "font#1", "font#1"},
        {"missing.b", "<null>", "<null>"},
        {"/a", "a", "a"},
        {"a/a.b", "a.b", "a.b"},
        {"^/a", "a", "<null>"},
        {".^", "a", "<null>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(find(b, c.path), c.fromB);
        EXPECT_EQ(find(root.root, c.path), c.fromRoot);
    }
}

// A path of 32-bit characters walks as its 8-bit form does; a zero character
// inside a path is an ordinary character of its segment (names compare up to it).
TEST_F(CObjectPaths, WidePathsAndZeroCharactersWalkAsPlainOnes) {
    for (const char* text : {"a.b", "^x", "^.x", "a.x#", "a.x#+1", "a.x#-1", "a.x#2", "a.x#3", "/a", "^/a", "a..", "a.",
                             ".^", "shared::font.base", "missing.b", "font#1"}) {
        SCOPED_TRACE(text);
        CString wide(text);
        wide.forceUnicodeNoCheck();
        ASSERT_TRUE(wide.isWide());
        // Both sides are pointers, so the wide path must reach the very same object, or both must
        // be null.
        EXPECT_EQ(b->findObjectInternal(wide), b->findObjectInternal(CString(text)));
    }
    // Each row keeps its zero byte; "a.\0b" fails because its second segment compares as an empty
    // name, and a has no child of that name.
    const struct {
        const char* bytes;
        int length;
        const char* found;
    } zeros[] = {{"a\0.b", 4, "a.b"}, {"a.x\0#1", 6, "a.x#1"}, {"^x\0", 3, "a.x"}, {"a.\0b", 4, "<null>"}};
    for (const auto& c : zeros) {
        SCOPED_TRACE(c.found);
        CString path;
        // The explicit length keeps the bytes after the zero, which a plain C string would cut
        // off.
        path.assign(c.bytes, c.length);
        const CObject* found = b->findObjectInternal(path);
        EXPECT_EQ(found == nullptr ? std::string("<null>") : str(found->getFullName()), c.found);
    }
}

TEST_F(CObjectPaths, SharedPathsStartAtTheSharedRoot) {
    EXPECT_EQ(b->findObjectInternal("shared::font.base"), sharedBase);
    // "/" goes back to the root of the tree the lookup runs on.
    EXPECT_EQ(find(b, "shared::font/a"), "a");
    // The full name carries no shared prefix, so only getRoot below tells which tree the hit came
    // from.
    EXPECT_EQ(find(b, "shared::name"), "name");
    EXPECT_EQ(b->findObjectInternal("shared::name")->getRoot(), CObject::SharedObject);
}

TEST_F(CObjectPaths, LowestIndexMovesOnWhenAChildGoes) {
    EXPECT_EQ(a->getNamedChild("x"), xs[0]);
    EXPECT_EQ(a->getNamedChild("x#0"), xs[0]);
    xs[0]->release();
    // A bare name follows the lowest live index: with x#0 gone, "x" moves on to x#1 while "x#0" no
    // longer matches.
    EXPECT_EQ(a->getNamedChild("x"), xs[1]);
    EXPECT_EQ(a->getNamedChild("x#0"), nullptr);
}

TEST_F(CObjectPaths, BuildObjectName) {
    struct Case {
        const char* path;
        const CObject* const* from;
        const char* name;
    } cases[] = {
        {"a.missing.c", &root.root, "a.missing.c"},
        {"missing", &root.root, "missing"},
        {"^missing", &b, "a.missing"},
        {"^", &b, "a"},
        {"^", &root.root, ""},
        {".", &b, "a.b"},
        {"a.x#", &b, "a.x#2"},
        {"a.", &b, ""},
        {"shared::font.base", &b, "font.base"},
        {"shared::font.nope", &b, "font.nope"},
    };
    // Names are built even for objects that do not exist ("a.missing.c"), while a path that cannot
    // be walked gives an empty name; "^" from the root and the empty trailing segment of "a." are
    // such paths.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(str((*c.from)->buildObjectName(c.path)), c.name);
    }
    // The stale start shows that expandObjectName overwrites its output in both the found and the
    // missing case.
    CString out("stale");
    b->expandObjectName("^x#1", out);
    EXPECT_EQ(str(out), "a.x#1");
    // Unlike buildObjectName, which spelled "a.missing" for a missing child above, the expansion
    // of a path that reaches no object is empty.
    b->expandObjectName("^nothing", out);
    EXPECT_EQ(str(out), "");
}

TEST(CObjectPathsWithoutSharedRoot, SharedPrefixFindsNothing) {
    // This test has no SharedRootScope, so the shared root must be absent for the prefix to have
    // nothing to start from.
    ASSERT_EQ(CObject::SharedObject, nullptr);
    RootScope root;
    EXPECT_EQ(root->findObjectInternal("shared::font"), nullptr);
    EXPECT_EQ(str(root->buildObjectName("shared::font")), "");
}

} // namespace
} // namespace kortest
