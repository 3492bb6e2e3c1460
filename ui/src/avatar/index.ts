// The assistant's avatar: the drawing, its styles, the pill's copy and its mood.
export { Avatar, type AvatarProps } from "./Avatar";
export { PillAvatar, type PillAvatarProps } from "./PillAvatar";
export { avatarMood, setAvatarMood, expressions, type Expression } from "./mood";
export { avatarStyles, avatarStyleById, type AvatarStyle } from "./styles";
export type { AnimationLevel } from "./life";
