// The scene's registry, controls, modules and message queue, and the lifetimes that tie them.
#include "engine/core/EngineLog.h"
#include "engine/scene/EngineModule.h"
#include "engine/scene/Scene.h"
#include "engine/screen/Screen.h"
#include "platform/Clock.h"
#include "platform/Gbk.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Counts how often blocks of its kind were freed.
struct Tracked
{
    explicit Tracked(int* freed) : m_Freed(freed) {}
    // Moving hands the counter over and leaves null behind, so a moved-from temporary dies
    // uncounted. After MakeMessageData(Tracked(&freed)) freed is still 0, and it becomes 1 when
    // the stored block itself goes.
    Tracked(Tracked&& other) noexcept : m_Freed(other.m_Freed) { other.m_Freed = nullptr; }
    Tracked(const Tracked&) = delete;
    ~Tracked()
    {
        if (m_Freed)
            ++*m_Freed;
    }
    int* m_Freed;
};

// Writes a line to a log it does not own for each event, its removal and its deletion, so that a
// test can compare the whole order with one vector. The destructor writes too, so the log must
// outlive the module.
class CRecorder : public CEngineModule
{
public:
    explicit CRecorder(std::vector<std::string>* log, std::string name = "m") : m_Log(log), m_Name(std::move(name))
    {
    }
    ~CRecorder() override { m_Log->push_back(m_Name + ":deleted"); }
    void OnRemove() override { m_Log->push_back(m_Name + ":removed"); }
    // The id is logged before the callback and "handled" after it. Whatever the callback causes,
    // such as the module's own removal, therefore lands between the two entries, and the second
    // one shows that the object was still alive when the callback returned.
    int OnEvent(const SceneMessage& message) override
    {
        m_Log->push_back(m_Name + ":" + std::to_string(message.id));
        // Keeps a holder of the data, so the data lives at least as long as this module or a copy
        // of the vector.
        m_Kept.push_back(message.data);
        if (m_OnEvent)
            m_OnEvent(*this, message);
        // Touches its own members after whatever the handler did.
        m_Handled++;
        m_Log->push_back(m_Name + ":handled");
        return m_Result;
    }

    std::vector<std::string>* m_Log;
    std::string m_Name;
    std::vector<MessageDataPtr> m_Kept;
    // Empty by default, in which case OnEvent just logs. A test sets it to act from inside a
    // running event.
    std::function<void(CRecorder&, const SceneMessage&)> m_OnEvent;
    int m_Handled = 0;
    int m_Result = 1;
};

// Holds a scene on a fake clock and collects the engine's log lines and the recorders' entries.
// The scene owns the entities and modules, so the raw pointers the helpers return are good only
// until the scene lets go of the object.
class SceneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The sink captures this fixture, so TearDown has to take it out again before m_Lines is
        // destroyed.
        SetEngineLogSink([this](std::string_view line) { m_Lines.emplace_back(line); });
        m_Scene = std::make_unique<CScene>();
        ASSERT_TRUE(m_Scene->GetScreen().InitBuffers(32, 320, 240));
    }
    void TearDown() override
    {
        // The scene goes first, while the sink is still in place, so anything logged during its
        // destruction still ends up in m_Lines.
        m_Scene.reset();
        SetEngineLogSink(nullptr);
    }

    CEntity* MakeEntity(int32_t x = 50, int32_t y = 50, int32_t layer = 1)
    {
        CEntity* entity = m_Scene->CreateEntity(0, "", x, y, 20, 20, 0.0, 1, true, 1.0);
        entity->AttachToScreen(m_Scene->GetScreen(), layer);
        return entity;
    }

    // The registration protocol every creator follows.
    CRecorder* Register(CEntity* entity, std::string name = "m", uint32_t flags = kControlBindDefault)
    {
        // The scene takes ownership here; the raw pointer is kept only to finish the setup and for
        // the test. Create comes last, so that it runs with both the scene and the control already
        // set.
        auto* module = static_cast<CRecorder*>(m_Scene->AddModule(std::make_unique<CRecorder>(&m_Log, name)));
        module->SetScene(m_Scene.get());
        // Without an entity the control stands alone and flags has no effect. The link is then
        // made both ways: SetControl lets the module find its record, and record->handler lets the
        // record's events reach the module.
        ControlRecord* record =
            entity ? m_Scene->CreateControlForEntity(entity->GetId(), flags) : m_Scene->CreateControl();
        module->SetControl(record);
        record->handler = module;
        module->Create();
        return module;
    }

    bool Logged(const std::string& utf8) const
    {
        // Log lines are in GBK while the test source is UTF-8, so the wanted text is converted
        // before the search. A match anywhere within a line counts, and lines are kept from SetUp
        // on, so an earlier message also matches.
        const std::string text = platform::Utf8ToGbk(utf8);
        for (const std::string& line : m_Lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    // Must be declared before m_ScopedClock: members are built in this order and destroyed in
    // reverse, so the scope that refers to the clock ends first.
    platform::FakeClock m_Clock{5000};
    platform::ScopedClock m_ScopedClock{m_Clock};
    std::vector<std::string> m_Lines;
    std::vector<std::string> m_Log;
    std::unique_ptr<CScene> m_Scene;
};

// Type 2 is refused, and the next entity still gets id 1 and the one after it id 2. Had the
// refusal used up an id, the first would be 2.
TEST_F(SceneTest, CreateEntity_RejectsUnknownTypeWithoutUsingAnId)
{
    EXPECT_EQ(m_Scene->CreateEntity(2, "", 0, 0, 1, 1, 0.0, 0, true, 1.0), nullptr);
    CEntity* first = m_Scene->CreateEntity(1, "", 0, 0, 1, 1, 0.0, 0, true, 1.0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetId(), 1);
    EXPECT_EQ(m_Scene->CreateEntity(0, "", 0, 0, 1, 1, 0.0, 0, true, 1.0)->GetId(), 2);
    EXPECT_EQ(m_Scene->GetEntityCount(), 2);
}

TEST_F(SceneTest, BindingASecondControl_LogsTheConflictAndUnbindsTheFirst)
{
    CEntity* entity = MakeEntity();
    ControlRecord* first = m_Scene->CreateControlForEntity(entity->GetId(), kControlBindDefault);
    // The first control is looked up by its id after the conflict, which shows that it is still
    // registered and has merely lost its entity.
    const int32_t firstId = first->id;
    ControlRecord* second = m_Scene->CreateControl();
    EXPECT_EQ(m_Scene->BindControl(second, entity, kControlBindDefault), 1);
    EXPECT_TRUE(Logged("控件申请冲突，申请绑定实体已被其他控件绑定!"));
    EXPECT_TRUE(Logged("强制解除原有绑定，可能造成逻辑错误，care!"));
    EXPECT_EQ(m_Scene->GetControl(firstId)->entityId, 0);
    EXPECT_EQ(entity->GetControlId(), second->id);
}

TEST_F(SceneTest, EventSlots_IndexLimitAndHitTestState)
{
    CEntity* entity = MakeEntity();
    ControlRecord* record = m_Scene->CreateControlForEntity(entity->GetId(), kControlBindDefault);
    // Index 30 is past the last slot: the write is refused with 0 and the slot reads as null.
    // SetEventSlot otherwise returns the message id the slot held before, as the last check of
    // this test shows.
    EXPECT_EQ(record->SetEventSlot(30, 5, 0, nullptr), 0);
    EXPECT_EQ(record->GetEventSlot(30), nullptr);
    EXPECT_FALSE(entity->IsActive());

    record->SetEventSlot(0, 0, 0, nullptr);
    EXPECT_FALSE(entity->IsActive());
    // An empty slot past the first still makes the entity hit-testable.
    record->SetEventSlot(8, 0, 0, nullptr);
    EXPECT_TRUE(entity->IsActive());
    EXPECT_EQ(record->IsClickable(), 0);
    // Slot 0 written while every slot is empty takes hit-testing away again.
    record->SetEventSlot(0, 0, 0, nullptr);
    EXPECT_FALSE(entity->IsActive());

    // SetEventSlotFrom stores the base plus the slot index, here 35 + 8 = 43. It returns 0 because
    // the slot was empty before; the later write of 99 returns the replaced 43.
    EXPECT_EQ(record->SetEventSlotFrom(8, 35, 0, nullptr), 0);
    EXPECT_EQ(record->GetEventSlot(8)->messageId, 43);
    EXPECT_EQ(record->IsClickable(), 1);
    EXPECT_EQ(record->SetEventSlot(8, 99, 0, nullptr), 43);
}

// Traces how many slots are filled: slot 3 makes one, its rewrite still one, slot 8 two, and index
// 30 changes nothing. Emptying 3 leaves one, emptying 8 leaves none, and emptying 8 again must not
// upset that.
TEST_F(SceneTest, EventSlots_AreCountedAsTheyFillAndEmptyInAnyOrder)
{
    CEntity* entity = MakeEntity();
    ControlRecord* record = m_Scene->CreateControlForEntity(entity->GetId(), kControlBindDefault);
    EXPECT_FALSE(record->HasEventSlots());
    record->SetEventSlot(5, 0, 0, nullptr);
    EXPECT_FALSE(record->HasEventSlots());
    record->SetEventSlot(3, 40, 0, nullptr);
    record->SetEventSlot(3, 41, 0, nullptr);  // a slot written again counts once
    record->SetEventSlot(8, 42, 0, nullptr);
    record->SetEventSlot(30, 43, 0, nullptr);  // no such slot
    EXPECT_TRUE(record->HasEventSlots());
    record->SetEventSlot(3, 0, 0, nullptr);
    EXPECT_TRUE(record->HasEventSlots());
    record->SetEventSlot(8, 0, 0, nullptr);
    EXPECT_FALSE(record->HasEventSlots());
    record->SetEventSlot(8, 0, 0, nullptr);  // emptied twice stays empty
    EXPECT_FALSE(record->HasEventSlots());
    // With every slot empty, slot 0 takes hit-testing away; with one filled, it does not.
    record->SetEventSlot(0, 0, 0, nullptr);
    EXPECT_FALSE(entity->IsActive());
    record->SetEventSlot(7, 44, 0, nullptr);
    record->SetEventSlot(0, 0, 0, nullptr);
    EXPECT_TRUE(entity->IsActive());
}

// Disabling hides the slot without clearing it: after enabling, slot 8 is offered again though
// nobody wrote it a second time. The handler is told of both changes, with event 69 on disabling
// and 70 on enabling.
TEST_F(SceneTest, EventSlotOfADisabledControl_IsNotOffered)
{
    CEntity* entity = MakeEntity();
    CRecorder* module = Register(entity);
    ControlRecord* record = module->GetControlRecord();
    record->SetEventSlot(8, 500, 0, nullptr);
    record->SetEnabled(false);
    EXPECT_EQ(record->GetEventSlot(8), nullptr);
    EXPECT_EQ(record->IsClickable(), 0);
    record->SetEnabled(true);
    EXPECT_NE(record->GetEventSlot(8), nullptr);
    EXPECT_EQ(m_Log, (std::vector<std::string>{"m:69", "m:handled", "m:70", "m:handled"}));
}

TEST_F(SceneTest, DestroyEntity_TakesFollowingChildrenAndLetsOthersGo)
{
    CEntity* parent = MakeEntity();
    // Ids are kept instead of pointers, since the parent and the follower are freed by the destroy
    // and may then be asked for only by id.
    const int32_t parentId = parent->GetId();
    const int32_t followerId = MakeEntity()->GetId();
    const int32_t otherId = MakeEntity()->GetId();
    m_Scene->AttachChildEntity(m_Scene->GetEntity(parentId), m_Scene->GetEntity(followerId), kFollowDestroy);
    m_Scene->AttachChildEntity(m_Scene->GetEntity(parentId), m_Scene->GetEntity(otherId), kFollowMove);

    m_Scene->DestroyEntity(parentId);
    EXPECT_EQ(m_Scene->GetEntity(parentId), nullptr);
    EXPECT_EQ(m_Scene->GetEntity(followerId), nullptr);
    ASSERT_NE(m_Scene->GetEntity(otherId), nullptr);
    EXPECT_EQ(m_Scene->GetEntity(otherId)->GetParentId(), 0);
}

// Lookups keep the last entity and control found: once either has gone, it is not found again,
// and an entity made after a clear is found itself.
TEST_F(SceneTest, AnEntityOrControlLookedUpAndGone_IsNotFoundAgain)
{
    CEntity* entity = MakeEntity();
    const int32_t id = entity->GetId();
    // This lookup matters for the test: it makes the scene remember the entity, so that the null
    // expected after the destroy cannot come merely from never having looked it up.
    ASSERT_EQ(m_Scene->GetEntity(id), entity);
    m_Scene->DestroyEntity(id);
    EXPECT_EQ(m_Scene->GetEntity(id), nullptr);

    CRecorder* module = Register(MakeEntity(), "m", kControlBindDefault);
    const int32_t controlId = module->GetControlId();
    ASSERT_NE(m_Scene->GetControl(controlId), nullptr);
    m_Scene->DeleteControl(controlId);
    EXPECT_EQ(m_Scene->GetControl(controlId), nullptr);

    const int32_t kept = MakeEntity()->GetId();
    ASSERT_NE(m_Scene->GetEntity(kept), nullptr);
    m_Scene->Clear();
    EXPECT_EQ(m_Scene->GetEntity(kept), nullptr);
    CEntity* fresh = MakeEntity();
    EXPECT_EQ(m_Scene->GetEntity(fresh->GetId()), fresh);
}

// Many entities, so that the ids of some fall on the same remembered place: each lookup finds
// its own entity, before and after one of them goes.
TEST_F(SceneTest, EntitiesLookedUpInAnyOrder_EachFindsItsOwnUntilItGoes)
{
    std::vector<CEntity*> entities;
    for (int i = 0; i < 200; ++i)
        entities.push_back(MakeEntity());
    // The index is tested before it is lowered, so it runs from 199 down to 0 without the unsigned
    // value wrapping. The second round repeats the lookups after others have had the chance to
    // take over the remembered places.
    for (int round = 0; round < 2; ++round)
        for (size_t at = entities.size(); at-- > 0;)
            ASSERT_EQ(m_Scene->GetEntity(entities[at]->GetId()), entities[at]);
    const int32_t gone = entities[70]->GetId();
    m_Scene->DestroyEntity(gone);
    EXPECT_EQ(m_Scene->GetEntity(gone), nullptr);
    for (size_t at = 0; at < entities.size(); ++at) {
        // The pointer at 70 is dangling after the destroy, so not even its GetId may be called;
        // its id was saved beforehand.
        if (at != 70) {
            EXPECT_EQ(m_Scene->GetEntity(entities[at]->GetId()), entities[at]);
        }
    }
    // Asked once more after the other 199 lookups, so that an entity remembered in the same place
    // in the meantime is not handed out for the missing id.
    EXPECT_EQ(m_Scene->GetEntity(gone), nullptr);
}

TEST_F(SceneTest, DeleteControlBoundWith0x90_DestroysTheEntityAndRemovesTheHandlerFirst)
{
    CEntity* entity = MakeEntity();
    const int32_t entityId = entity->GetId();
    CRecorder* module = Register(entity);
    const int32_t controlId = module->GetControlId();
    EXPECT_EQ(m_Scene->GetModuleCount(), 1);

    EXPECT_EQ(m_Scene->DeleteControl(controlId), 1);
    EXPECT_EQ(m_Scene->GetEntity(entityId), nullptr);
    EXPECT_EQ(m_Scene->GetControl(controlId), nullptr);
    EXPECT_EQ(m_Scene->GetModuleCount(), 0);
    EXPECT_EQ(m_Log, (std::vector<std::string>{"m:removed", "m:deleted"}));

    EXPECT_EQ(m_Scene->DeleteControl(controlId), 0);
    EXPECT_TRUE(Logged("控件删除错误：目标控件不存在"));
}

// With kControlOwnsEntity alone the destruction does not run from the entity to the control: the
// record and its handler stay, and entityId drops to 0. Under the default flags the control would
// go with the entity.
TEST_F(SceneTest, DestroyingAnEntityThatDoesNotOwnItsControl_OnlyUnbindsIt)
{
    CEntity* entity = MakeEntity();
    CRecorder* module = Register(entity, "m", kControlOwnsEntity);
    m_Scene->DestroyEntity(entity->GetId());
    ASSERT_NE(module->GetControlRecord(), nullptr);
    EXPECT_EQ(module->GetControlRecord()->entityId, 0);
    EXPECT_TRUE(m_Log.empty());
}

TEST_F(SceneTest, HandlerThatDestroysItsOwnEntity_IsDeletedAfterItReturns)
{
    CEntity* box = MakeEntity();
    CEntity* button = MakeEntity();
    // The button follows the box, so destroying the box from the button's handler takes away the
    // button, its control and the very module whose OnEvent is still running.
    m_Scene->AttachChildEntity(box, button, kFollowDestroy);
    const int32_t boxId = box->GetId();
    CRecorder* module = Register(button, "button");
    module->m_OnEvent = [&](CRecorder& self, const SceneMessage&) {
        self.GetScene()->DestroyEntity(boxId);
        // The control went with the entity; the object itself is still here.
        EXPECT_EQ(self.GetControlRecord(), nullptr);
        EXPECT_EQ(self.GetEntityId(), 0);
    };
    const int32_t controlId = module->GetControlId();

    // The result is the handler's own 1, although its control is gone by the time it returns. In
    // the expected log the removal falls inside the event and the deletion after "handled";
    // deleting earlier would let OnEvent touch freed members.
    EXPECT_EQ(m_Scene->SendToControl(controlId, 8, nullptr, 0), 1);
    EXPECT_EQ(m_Log, (std::vector<std::string>{"button:8", "button:removed", "button:handled", "button:deleted"}));
    EXPECT_EQ(m_Scene->GetEntityCount(), 0);
    EXPECT_EQ(m_Scene->GetControlCount(), 0);
    EXPECT_EQ(m_Scene->GetModuleCount(), 0);
}

TEST_F(SceneTest, RemovingAModuleTheSceneDoesNotHold_DoesNothing)
{
    // The outsider lives on the stack, so a scene that tried to delete it would free memory it
    // does not own. The log is declared first because the outsider still writes to it when it is
    // destroyed at the end of the test.
    std::vector<std::string> log;
    CRecorder outsider(&log, "outsider");
    m_Scene->RemoveModule(&outsider);
    m_Scene->RemoveModule(nullptr);
    EXPECT_TRUE(log.empty());
}

TEST_F(SceneTest, RemovingAModuleDirectly_LeavesNoControlCallingIt)
{
    CEntity* entity = MakeEntity();
    CRecorder* module = Register(entity);
    const int32_t controlId = module->GetControlId();
    m_Scene->RemoveModule(module);
    EXPECT_EQ(m_Log, (std::vector<std::string>{"m:removed", "m:deleted"}));
    ASSERT_NE(m_Scene->GetControl(controlId), nullptr);
    // The control survives its module, so its handler must be cleared, or the next event would
    // call a deleted object. SendEvent then returns 0.
    EXPECT_EQ(m_Scene->GetControl(controlId)->handler, nullptr);
    EXPECT_EQ(m_Scene->GetControl(controlId)->SendEvent(8, nullptr), 0);
}

TEST_F(SceneTest, CloseOfAModuleWithoutControl_RemovesIt)
{
    auto* module = static_cast<CRecorder*>(m_Scene->AddModule(std::make_unique<CRecorder>(&m_Log)));
    // Close has no control to delete here and needs the scene to remove the module from, so the
    // scene must be set first.
    module->SetScene(m_Scene.get());
    module->Close();
    EXPECT_EQ(m_Scene->GetModuleCount(), 0);
    EXPECT_EQ(m_Log, (std::vector<std::string>{"m:removed", "m:deleted"}));
}

// Id 0 is refused throughout. SendToControl delivers at once for mode 0 with a target, and queues
// for mode 1 or target 0. RouteMessage delivers 205 at once with mode 2 as well, and queues 206
// with mode 1. An unknown target such as 9999 gives 0, and nothing is queued for it.
TEST_F(SceneTest, Messages_QueueInOrderAndDeliverNowOnlyWithATargetAndMode0)
{
    CRecorder* module = Register(MakeEntity());
    const int32_t target = module->GetControlId();

    EXPECT_EQ(m_Scene->QueueMessage(0, nullptr), 0);
    EXPECT_EQ(m_Scene->GetMessageCount(), 0);
    EXPECT_EQ(m_Scene->QueueMessage(200, nullptr), 1);
    EXPECT_EQ(m_Scene->SendToControl(target, 201, nullptr, 1), 1);
    EXPECT_EQ(m_Scene->SendToControl(0, 202, nullptr, 0), 1);
    EXPECT_EQ(m_Scene->SendToControl(target, 203, nullptr, 0), 1);
    EXPECT_EQ(m_Scene->SendToControl(9999, 204, nullptr, 0), 0);
    EXPECT_EQ(m_Scene->SendToControl(target, 0, nullptr, 0), 0);
    EXPECT_EQ(m_Scene->RouteMessage(SceneMessage{205, nullptr, target}, 2), 1);
    EXPECT_EQ(m_Scene->RouteMessage(SceneMessage{206, nullptr, target}, 1), 1);
    EXPECT_EQ(m_Scene->RouteMessage(SceneMessage{207, nullptr, 9999}, 0), 0);
    EXPECT_EQ(m_Log, (std::vector<std::string>{"m:203", "m:handled", "m:205", "m:handled"}));

    const std::vector<std::pair<int32_t, int32_t>> expected{{200, 0}, {201, target}, {202, 0}, {206, target}};
    for (const auto& [id, to] : expected) {
        SceneMessage message = m_Scene->PopMessage();
        EXPECT_EQ(message.id, id);
        EXPECT_EQ(message.target, to);
    }
    // An empty queue yields a message with id 0 instead of failing. Since id 0 cannot be queued, a
    // reader can take it as the end of the queue.
    SceneMessage empty = m_Scene->PopMessage();
    EXPECT_EQ(empty.id, 0);
    EXPECT_EQ(empty.target, 0);
    EXPECT_EQ(empty.data, nullptr);
}

TEST_F(SceneTest, MessageData_IsFreedOnceWhenItsLastHolderLetsGo)
{
    int freed = 0;
    CRecorder* module = Register(MakeEntity());
    ControlRecord* record = module->GetControlRecord();
    // A slot's data goes out with every event the slot raises.
    record->SetEventSlot(8, 300, record->id, MakeMessageData(Tracked(&freed)));
    const EventSlot* slot = record->GetEventSlot(8);
    m_Scene->RouteMessage(SceneMessage{slot->messageId, slot->data, slot->target}, 0);
    m_Scene->RouteMessage(SceneMessage{slot->messageId, slot->data, slot->target}, 0);
    EXPECT_EQ(freed, 0);

    // A handler that keeps the data keeps it alive after its control has gone.
    const int32_t controlId = record->id;
    module->m_OnEvent = nullptr;
    // Copied before the delete, because the module and its own m_Kept go with the control. The two
    // events left two holders here, so the block outlives both slot and module, and freed reaches
    // 1 only at kept.clear().
    std::vector<MessageDataPtr> kept = module->m_Kept;
    m_Scene->DeleteControl(controlId);
    EXPECT_EQ(freed, 0);
    kept.clear();
    EXPECT_EQ(freed, 1);

    // Queued data that nobody takes goes with the message.
    m_Scene->QueueMessage(400, MakeMessageData(Tracked(&freed)));
    // The popped message is a temporary that dies at the end of this statement and takes the last
    // holder with it, so freed becomes 2.
    m_Scene->PopMessage();
    EXPECT_EQ(freed, 2);
    m_Scene->QueueMessage(401, MakeMessageData(Tracked(&freed)));
    m_Scene.reset();
    EXPECT_EQ(freed, 3);
}

TEST_F(SceneTest, MessageDataOfAnotherType_IsNotReadAsTheAskedOne)
{
    SceneMessage message{93, MakeMessageData(int32_t(7)), 0};
    ASSERT_NE(message.DataAs<int32_t>(), nullptr);
    EXPECT_EQ(*message.DataAs<int32_t>(), 7);
    EXPECT_EQ(message.DataAs<std::string>(), nullptr);
    EXPECT_EQ(SceneMessage{}.DataAs<int32_t>(), nullptr);
}

TEST_F(SceneTest, Clear_DeletesEveryControlWithItsModuleAndEveryEntity)
{
    Register(MakeEntity(), "a");
    Register(nullptr, "b");
    MakeEntity();
    m_Scene->QueueMessage(1, nullptr);
    m_Scene->Clear();
    EXPECT_EQ(m_Scene->GetEntityCount(), 0);
    EXPECT_EQ(m_Scene->GetControlCount(), 0);
    EXPECT_EQ(m_Scene->GetModuleCount(), 0);
    // Clear first removes both modules and only then deletes them, so an OnRemove can still rely
    // on the other module existing.
    EXPECT_EQ(m_Log, (std::vector<std::string>{"a:removed", "b:removed", "a:deleted", "b:deleted"}));
}

TEST_F(SceneTest, SceneDestroyedWithoutClear_DeletesItsModules)
{
    Register(MakeEntity(), "a");
    auto* loose = static_cast<CRecorder*>(m_Scene->AddModule(std::make_unique<CRecorder>(&m_Log, "loose")));
    loose->SetScene(m_Scene.get());
    m_Scene.reset();
    // Without a Clear, the module with a control is removed and deleted, while the loose one gets
    // no OnRemove, just its deletion.
    EXPECT_EQ(m_Log, (std::vector<std::string>{"a:removed", "a:deleted", "loose:deleted"}));
}

TEST_F(SceneTest, ParentControls_AreSetByIdAndReportMissingOnes)
{
    ControlRecord* parent = m_Scene->CreateControl();
    ControlRecord* child = m_Scene->CreateControl();
    EXPECT_EQ(m_Scene->AddChildControl(parent, nullptr), 0);
    EXPECT_EQ(m_Scene->SetParentControl(parent->id, child->id), 999999);
    EXPECT_EQ(child->parentId, parent->id);
    EXPECT_EQ(m_Scene->SetParentControl(77, child->id), 0);
    EXPECT_TRUE(Logged("控件添加错误：父控件不存在"));
    EXPECT_EQ(m_Scene->SetParentControl(parent->id, 78), 0);
    EXPECT_TRUE(Logged("控件添加错误：子控件不存在"));
}

// Event 15 tells a control it has gained the focus and 16 that it has lost it; the loser hears
// first. The control on layer 1 is refused without any event, and deactivating the second control
// gives the focus back to the first.
TEST_F(SceneTest, ActivateControl_MovesTheFocusBetweenLayer4Controls)
{
    CRecorder* first = Register(MakeEntity(50, 50, 4), "first");
    CRecorder* second = Register(MakeEntity(80, 80, 4), "second");
    CRecorder* lower = Register(MakeEntity(80, 80, 1), "lower");

    m_Scene->ActivateControl(first->GetControlId());
    EXPECT_EQ(m_Scene->GetActiveControl(), first->GetControlId());
    m_Scene->ActivateControl(second->GetControlId());
    EXPECT_EQ(m_Scene->GetActiveControl(), second->GetControlId());
    m_Scene->ActivateControl(lower->GetControlId());
    EXPECT_EQ(m_Scene->GetActiveControl(), second->GetControlId());
    m_Scene->DeactivateControl(second->GetControlId());
    EXPECT_EQ(m_Scene->GetActiveControl(), first->GetControlId());
    EXPECT_EQ(m_Log, (std::vector<std::string>{"first:15", "first:handled", "first:16", "first:handled", "second:15",
                                               "second:handled", "second:16", "second:handled", "first:15",
                                               "first:handled"}));
    // The first activation had no control to take the focus from: the system was told.
    EXPECT_EQ(m_Scene->PopMessage().id, kMessageFocusLost);
}

TEST_F(SceneTest, DestroyingADeepChainOfFollowingChildren_TakesThemAll)
{
    const int32_t rootId = MakeEntity()->GetId();
    int32_t parentId = rootId;
    for (int i = 0; i < 3000; ++i) {
        CEntity* child = MakeEntity();
        const int32_t childId = child->GetId();
        ASSERT_GT(m_Scene->AttachChildEntity(m_Scene->GetEntity(parentId), child, kFollowDestroy), 0);
        // Each new entity becomes the parent of the next, giving a single chain of 3001 entities.
        // A destroy that called itself once per generation would be 3000 calls deep at the end.
        parentId = childId;
    }
    // The recorder sits on the deepest entity, so its two log entries show that the destroy got to
    // the end of the chain and took the control there too.
    CRecorder* last = Register(m_Scene->GetEntity(parentId), "last");
    (void)last;
    m_Scene->DestroyEntity(rootId);
    EXPECT_EQ(m_Scene->GetEntityCount(), 0);
    EXPECT_EQ(m_Scene->GetControlCount(), 0);
    EXPECT_EQ(m_Log, (std::vector<std::string>{"last:removed", "last:deleted"}));
}

TEST_F(SceneTest, QueuedRemovalRequest_NamesItsEntityByIdAndFindsNothingOnceItHasGone)
{
    CEntity* entity = MakeEntity();
    const int32_t entityId = entity->GetId();
    m_Scene->QueueMessage(94, MakeMessageData(entityId));
    m_Scene->DestroyEntity(entityId);
    MakeEntity();  // the map holds other entities; ids are never reused

    SceneMessage request = m_Scene->PopMessage();
    const int32_t* named = request.DataAs<int32_t>();
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(request.DataAs<std::string>(), nullptr);
    EXPECT_EQ(m_Scene->GetEntity(*named), nullptr);
    // Destroying an id that no longer exists does nothing, so the count stays at 1 for the entity
    // made in between.
    m_Scene->DestroyEntity(*named);
    EXPECT_EQ(m_Scene->GetEntityCount(), 1);
}

TEST_F(SceneTest, DetachChildEntityOfAMissingParent_IsLogged)
{
    m_Scene->DetachChildEntity(42, 1);
    EXPECT_TRUE(Logged("去除子实体错误，父体不存在"));
}

TEST_F(SceneTest, FrameLimiter_HoldsTheIntervalAcrossTheClockWrap)
{
    m_Scene->SetFrameInterval(30);
    m_Clock.SetTick(0xFFFFFFF0u);
    EXPECT_TRUE(m_Scene->IsFrameDue());
    // The counter wraps 16 ms after 0xFFFFFFF0, so this tick is 13 and the next one 14. Unsigned
    // subtraction still gives 29 and 30 ms elapsed, and only the latter reaches the interval. The
    // frame time is then the wrapped tick, 14.
    m_Clock.SetTick(0xFFFFFFF0u + 29);
    EXPECT_FALSE(m_Scene->IsFrameDue());
    m_Clock.SetTick(0xFFFFFFF0u + 30);  // wrapped past 0
    EXPECT_TRUE(m_Scene->IsFrameDue());
    EXPECT_EQ(m_Scene->GetFrameTime(), 14u);
}

}  // namespace
