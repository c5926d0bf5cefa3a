// Doubly linked list of item pointers, one memory-manager node per item.
#pragma once
#include <cstdint>

#include "core/memory_manager.h"

template <typename T>
class SLinkedList {
 public:
  struct Node {
    Node* next;
    Node* previous;
    T* item;
  };

  SLinkedList() = default;
  ~SLinkedList() { Clear(); }
  SLinkedList(const SLinkedList&) = delete;
  SLinkedList& operator=(const SLinkedList&) = delete;

  // Links a new node holding the item after the last node.
  void Append(T* item) {
    AppendNode(static_cast<Node*>(MemoryManager_Alloc(sizeof(Node), __FILE__, __LINE__, true)),
               item);
  }

  // Links a node the caller owns after the last node; it holds the item.
  void AppendNode(Node* node, T* item) {
    ++count;
    node->item = item;
    node->next = nullptr;
    node->previous = last;
    if (last != nullptr) {
      last->next = node;
    } else {
      first = node;
    }
    last = node;
  }

  // Unlinks and frees the node; answers the node that followed it.
  Node* Unlink(Node* node) {
    Node* following = Detach(node);
    MemoryManager_Free(node);
    return following;
  }

  // Unlinks the node without freeing it (the caller's); answers the node that followed.
  Node* Detach(Node* node) {
    Node* following = node->next;
    (node->previous ? node->previous->next : first) = node->next;
    (node->next ? node->next->previous : last) = node->previous;
    --count;
    return following;
  }

  // Removes the first node that holds the item; false when no node holds it.
  bool Remove(const T* item) {
    for (Node* n = first; n != nullptr; n = n->next) {
      if (n->item == item) {
        Unlink(n);
        return true;
      }
    }
    return false;
  }

  // Frees every node; the items are the caller's.
  void Clear() {
    while (first != nullptr) Unlink(first);
  }

  Node* first = nullptr;
  Node* last = nullptr;
  int32_t count = 0;
};
