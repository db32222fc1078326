#pragma once
// A thread that runs one of a pool's tasks in the pool's stead (a transport thread that runs its
// own call's task) counts as one of that pool's threads meanwhile: what it spawns there is a child
// and never waits behind the cap, as the pool promises its own tasks.

namespace shell {

class TaskPool;

class PoolMember {
public:
    explicit PoolMember(const TaskPool& pool);
    ~PoolMember();
    PoolMember(const PoolMember&) = delete;
    PoolMember& operator=(const PoolMember&) = delete;

private:
    const TaskPool* outer_;
};

}  // namespace shell
